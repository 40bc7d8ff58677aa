/*
 * Turns byte markup into child nodes and encodes such markup. The wrap functions build buffers
 * that nest, while setText, setWidth and setLinksAllowed rerun the layout from the stored copy.
 * That walk hands codes to readCode and other bytes to readChar, which gathers characters into
 * runs; a code first flushes the runs as labels in the style on top of the stacks. Nodes are
 * placed downwards from y = 0 and lifted by the block's height at the end. A touch then searches
 * the node lists kept by links and passes the script of the one it hits to a runner.
 */
#include "gui/RichText.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Tlv/Tlv.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/ResourceName.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/FileUtils.h"
#include "eng/FontMetrics.h"
#include "eng/Log.h"
#include "eng/ScrollView.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/Touch.h"
#include "eng/Utf8.h"
#include "gui/QNLableTTF.h"

namespace {

void runWithInterpreter(const char* script, long length) { start_svrctrl(script, length); }

// The function is returned by reference, so the setter and the reset hook replace it in place. A
// static local is built at the first call, whatever the order of global initialisation.
RichText::ScriptRunner& scriptRunner() {
    static RichText::ScriptRunner runner = runWithInterpreter;
    return runner;
}

// The client's frame-animation player: files registered once, the action looping.
eng::Node* makeAnimationRole(const RichText::AnimationRequest& r, eng::Size& frameSize) {
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(r.texturePath, r.plistPath,
                                                                             r.descriptionPath);
    // The player is created from its name alone, so the three files have to be registered before
    // this call.
    AnimationRole* role = AnimationRole::create(r.name);
    if (!role) return nullptr;
    role->play(r.action, 1);
    frameSize = eng::Size(role->getWidth(), role->getHeight());
    return role;
}

RichText::AnimationMaker& animationMaker() {
    static RichText::AnimationMaker maker = makeAnimationRole;
    return maker;
}

constexpr const char* kDefaultFont = FontStyle::FONT_HEI;
constexpr int kDefaultSize = 20;
constexpr const char* kFontPathFormat = "fonts/%s.ttf";

// A measured float as a whole extent: truncated, never negative, never above kMaxExtent
// (also for NaN and infinity).
int64_t extent(float v) {
    // Written as a negated test because a comparison with NaN is false: NaN gives 0 here, as do
    // zero and negative values.
    if (!(v > 0)) return 0;
    // The limit is tested before the cast, since casting a float beyond the range of the integer
    // type is undefined. 12.9 gives 12, infinity gives kMaxExtent.
    if (v >= static_cast<float>(RichText::kMaxExtent)) return RichText::kMaxExtent;
    return static_cast<int64_t>(v);
}

// Layout sums are 64-bit and a long block may exceed an int; the public getters saturate instead
// of wrapping round.
int clampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// ---- encoding ---------------------------------------------------------------------------------

// A buffer of exactly `size` bytes filled front to back.
class Writer {
public:
    // A size of 0 still asks for one byte, so a null buffer means failure alone. The memory comes
    // from malloc because callers release the result with free.
    explicit Writer(size_t size) : buf_(static_cast<char*>(std::malloc(size ? size : 1))), size_(size) {}
    bool ok() const { return buf_ != nullptr; }
    // The write methods do no bounds check: ok() must have been true, and the sizes written must
    // add up to the size given to the constructor.
    void code(RichTextCode c) { buf_[pos_++] = static_cast<char>(c); }
    void byte(int v) {
        writeByteNibbles(reinterpret_cast<unsigned char*>(buf_ + pos_), v);
        pos_ += kNibbleByteSize;
    }
    void integer(int v) {
        writeIntNibbles(reinterpret_cast<unsigned char*>(buf_ + pos_), v);
        pos_ += kNibbleIntSize;
    }
    void bytes(const char* p, size_t n) {
        if (n) std::memcpy(buf_ + pos_, p, n);
        pos_ += n;
    }
    // Writes the length and then the bytes without a terminator, the layout that readNamed takes
    // apart in readCode.
    void named(const char* name) {
        size_t n = std::strlen(name);
        integer(static_cast<int>(n));
        bytes(name, n);
    }
    // Hands the buffer to the caller and leaves the writer empty. The length reported is the size
    // asked for, not the position reached, so a short fill would expose uninitialised bytes. There
    // is no destructor: a buffer that is never finished is never freed.
    char* finish(int* outLength) {
        if (outLength) *outLength = static_cast<int>(size_);
        return std::exchange(buf_, nullptr);
    }

private:
    char* buf_;
    size_t size_;
    size_t pos_ = 0;
};

char* failed(int* outLength) {
    if (outLength) *outLength = 0;
    eng::log("RichText: out of memory while encoding markup");
    return nullptr;
}

size_t textLength(int length) { return length > 0 ? static_cast<size_t>(length) : 0; }

// Tells the layout walk which bytes start a code. The range test relies on the values from
// RICHTEXT_IMAGE to RICHTEXT_ANIMATION being reserved for codes; one without a case in readCode is
// skipped as a single byte.
bool isCode(unsigned char c) {
    return c == RICHTEXT_COLOR_PUSH || c == RICHTEXT_COLOR_POP || c == RICHTEXT_NEWLINE || c == RICHTEXT_NEWLINE_CR ||
           (c >= RICHTEXT_IMAGE && c <= RICHTEXT_ANIMATION);
}

// Bytes of the UTF-8 character that starts with `lead`, by its first byte alone.
size_t charLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a continuation byte or an impossible lead: drawn as one replacement
}

} // namespace

// A name of 5 bytes makes 14: the code, 8 for the length and the name. There is no closing code,
// since an image encloses nothing.
char* RichText::wrapBmp(const char* name, int* outLength) {
    Writer w(1 + kNibbleIntSize + std::strlen(name));
    if (!w.ok()) return failed(outLength);
    w.code(RICHTEXT_IMAGE);
    w.named(name);
    return w.finish(outLength);
}

char* RichText::wrapAnim(const char* animation, const char* action, int* outLength) {
    Writer w(1 + 2 * kNibbleIntSize + std::strlen(animation) + std::strlen(action));
    if (!w.ok()) return failed(outLength);
    w.code(RICHTEXT_ANIMATION);
    w.named(animation);
    w.named(action);
    return w.finish(outLength);
}

char* RichText::wrapFontSize(const char* markup, int length, int size, int* outLength) {
    size_t n = textLength(length);
    // Ten bytes are added: the push code, 8 for the size and the pop code. This total must follow
    // any change to the writes below.
    Writer w(n + 10);
    if (!w.ok()) return failed(outLength);
    w.code(RICHTEXT_SIZE_PUSH);
    w.integer(size);
    w.bytes(markup, n);
    w.code(RICHTEXT_SIZE_POP);
    return w.finish(outLength);
}

char* RichText::wrapFontName(const char* markup, int length, const char* fontName, int* outLength) {
    size_t n = textLength(length);
    // Ten bytes besides the name and the markup: two codes and the 8 of the name's length.
    Writer w(n + 10 + std::strlen(fontName));
    if (!w.ok()) return failed(outLength);
    w.code(RICHTEXT_FONT_PUSH);
    w.named(fontName);
    w.bytes(markup, n);
    w.code(RICHTEXT_FONT_POP);
    return w.finish(outLength);
}

char* RichText::wrapFontColor(const char* markup, int length, const eng::Color3B& color, int* outLength) {
    size_t n = textLength(length);
    // Eight bytes are added: two codes and three channels of 2 bytes each.
    Writer w(n + 8);
    if (!w.ok()) return failed(outLength);
    w.code(RICHTEXT_COLOR_PUSH);
    w.byte(color.r);
    w.byte(color.g);
    w.byte(color.b);
    w.bytes(markup, n);
    w.code(RICHTEXT_COLOR_POP);
    return w.finish(outLength);
}

char* RichText::wrapFontStroke(const char* markup, int length, const eng::Color3B& color, int strokeSize,
                               int* outLength) {
    size_t n = textLength(length);
    // Eighteen bytes are added: two codes, four channels of 2 bytes and 8 for the stroke size.
    Writer w(n + 18);
    if (!w.ok()) return failed(outLength);
    w.code(RICHTEXT_STROKE_PUSH);
    w.byte(color.r);
    w.byte(color.g);
    w.byte(color.b);
    w.byte(255);  // the stroke is always opaque
    w.integer(strokeSize);
    w.bytes(markup, n);
    w.code(RICHTEXT_STROKE_POP);
    return w.finish(outLength);
}

// Wraps from the inside out, freeing each intermediate buffer as soon as the next one has copied
// it. A text of 5 bytes grows to 13 with the colour, 23 with the size, 39 with a font name of 6
// bytes and 57 with the stroke. The last step reports the length or the failure itself.
char* RichText::wrapFontStyle(const char* text, int length, const FontStyle& style, int* outLength) {
    int la = 0, lb = 0, lc = 0;
    char* a = wrapFontColor(text, length, style.color, &la);
    if (!a) return failed(outLength);
    char* b = wrapFontSize(a, la, style.size, &lb);
    std::free(a);
    if (!b) return failed(outLength);
    char* c = wrapFontName(b, lb, style.fontName.c_str(), &lc);
    std::free(b);
    if (!c) return failed(outLength);
    char* d = wrapFontStroke(c, lc, style.strokeColor, style.strokeSize, outLength);
    std::free(c);
    return d;
}

// ---- the node ------------------------------------------------------------------------------------

namespace {
// A replaced seam may hold whatever its installer captured; an engine reset puts both
// defaults back, so nothing outlives the one who installed it.
void restoreSeamsOnReset() {
    // The static initialiser runs once per process, so repeated calls to the setters add a single
    // hook.
    static const bool hooked = (eng::Director::addResetHook([] {
        scriptRunner() = runWithInterpreter;
        animationMaker() = makeAnimationRole;
    }), true);
    (void)hooked;
}
} // namespace

void RichText::setScriptRunner(ScriptRunner runner) {
    restoreSeamsOnReset();
    scriptRunner() = runner ? std::move(runner) : ScriptRunner(runWithInterpreter);
}
void RichText::setAnimationMaker(AnimationMaker maker) {
    restoreSeamsOnReset();
    animationMaker() = maker ? std::move(maker) : AnimationMaker(makeAnimationRole);
}

// The first layout is done before the caller gets the node, so its size can be read at once. Until
// autorelease the object belongs to this function, hence the plain delete when init fails.
RichText* RichText::create(const char* markup, int length) {
    auto* text = new RichText();
    if (!text->init()) {
        delete text;
        return nullptr;
    }
    text->setText(markup, length);
    text->registerListener();
    text->autorelease();
    return text;
}

bool RichText::init() {
    if (!Layer::init()) return false;
    // The anchor takes part in positioning, unlike a plain layer's.
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    listener_.reset(eng::TouchListener::create());
    // Touches are not swallowed, so a tap on a link stays available to other listeners.
    listener_->setSwallowTouches(false);
    listener_->onTouchBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
    return true;
}

void RichText::registerListener() {
    // The listener's node shows whether it is already registered. Without this test the first
    // onEnter would register it a second time after create.
    if (listener_ && !listener_->getNode())
        eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener_.get(), this);
}

void RichText::onEnter() {
    registerListener();  // again after a clean-up took it away
    Layer::onEnter();
}

// A null pointer or a length of 0 or less clears the text. The block is then 0 wide and one
// minimum line high, because the layout closes a last line in every case.
void RichText::setText(const char* markup, int length) {
    if (markup && length > 0) markup_.assign(markup, static_cast<size_t>(length));
    else markup_.clear();
    parseText();
}

void RichText::setWidth(int width) {
    wrapWidth_ = std::max(0, width);
    parseText();
}

void RichText::setLinksAllowed(bool allowed) {
    // A layout destroys and rebuilds all the child nodes, so an unchanged setting returns early.
    if (allowed == linksAllowed_) return;
    linksAllowed_ = allowed;
    parseText();
}

int RichText::getHeight() const { return clampToInt(height_); }
int RichText::getRealWidth() const { return clampToInt(realWidth_); }

// ---- layout --------------------------------------------------------------------------------------

void RichText::parseInit() {
    mergedText_.clear();
    pendingText_.clear();
    cursorX_ = cursorY_ = lineWidth_ = 0;
    lineFresh_ = true;
    inLink_ = false;
    lineHeight_ = kMinLineHeight;
    height_ = 0;
    realWidth_ = 0;
    lineNodes_.clear();
    linkNodes_.clear();
    allNodes_.clear();
    links_.clear();
    colorStack_.assign(1, eng::Color3B(255, 255, 255));
    bgColorStack_.assign(1, eng::Color4F(0, 0, 0, 0));
    sizeStack_.assign(1, kDefaultSize);
    fontStack_.assign(1, kDefaultFont);
    strokeColorStack_.assign(1, eng::Color4B(255, 255, 255, 255));
    strokeSizeStack_.assign(1, 0);
    fontDirty_ = true;
}

void RichText::parseText() {
    // The node lists and links hold plain pointers to these children, so parseInit must empty them
    // before anything reads them again.
    removeAllChildrenWithCleanup(true);
    parseInit();
    size_t pos = 0;
    while (pos < markup_.size()) {
        auto c = static_cast<unsigned char>(markup_[pos]);
        if (isCode(c)) {
            // The text gathered so far belongs to the style and the link in force before this
            // code, so it becomes labels before readCode changes either.
            formatChanged();
            if (!readCode(pos)) break;
        } else {
            readChar(pos);
        }
        checkRealWidth();
    }
    formatChanged();
    // Closes the last line, which centres its nodes and adds its height; the shift below needs the
    // final height.
    addNewLine();
    for (eng::Node* n : allNodes_)
        n->setPosition(n->getPositionX(), static_cast<float>(static_cast<int64_t>(n->getPositionY()) + height_));
    setContentSize(eng::Size(static_cast<float>(realWidth_), static_cast<float>(height_)));
}

namespace {

// Pops a style stack, never below its default.
template <typename T>
void popStyle(std::vector<T>& stack) {
    if (stack.size() > 1) stack.pop_back();
}

} // namespace

// Reads the code at pos and moves past it; false when it is cut short, which ends the walk.
bool RichText::readCode(size_t& pos) {
    const auto* m = reinterpret_cast<const unsigned char*>(markup_.data());
    const size_t len = markup_.size();
    const unsigned char code = m[pos];
    const size_t start = pos;
    auto cutShort = [&]() {
        eng::log("RichText: code 0x%02X at byte %zu runs past the %zu bytes of markup", code, start, len);
        return false;
    };
    // The position never passes the length, so the subtraction cannot wrap, whereas adding an
    // arbitrary length to the position might.
    auto need = [&](size_t n) { return len - pos >= n; };
    // A length and the n raw bytes after it.
    auto readNamed = [&](std::string& out) {
        if (!need(kNibbleIntSize)) return false;
        // Read as unsigned, a negative length becomes a huge one: -1 turns into 4294967295 and
        // fails the comparison with the bytes left.
        auto n = static_cast<uint32_t>(readInt(m + pos));
        pos += kNibbleIntSize;
        if (n > len - pos) return false;
        out.assign(reinterpret_cast<const char*>(m + pos), n);
        pos += n;
        return true;
    };
    auto channel = [&](size_t at) { return static_cast<uint8_t>(readByte(m + at)); };

    pos += 1;
    switch (code) {
    case RICHTEXT_COLOR_PUSH:
        if (!need(6)) return cutShort();
        colorStack_.emplace_back(channel(pos), channel(pos + 2), channel(pos + 4));
        pos += 6;
        break;
    case RICHTEXT_COLOR_POP:
        popStyle(colorStack_);
        break;
    case RICHTEXT_NEWLINE:
    case RICHTEXT_NEWLINE_CR:
        addNewLine();
        // The width of the line just ended has to be counted before it is reset.
        checkRealWidth();
        lineWidth_ = 0;
        break;
    case RICHTEXT_IMAGE: {
        std::string name;
        if (!readNamed(name)) return cutShort();
        addNewImg(name);
        break;
    }
    case RICHTEXT_BGCOLOR_PUSH:
        if (!need(6)) return cutShort();
        bgColorStack_.emplace_back(channel(pos) / 255.0f, channel(pos + 2) / 255.0f, channel(pos + 4) / 255.0f, 0.8f);
        pos += 6;
        break;
    case RICHTEXT_BGCOLOR_POP:
        popStyle(bgColorStack_);
        break;
    case RICHTEXT_LINK_BEGIN: {
        ActionNode link;
        if (!readNamed(link.payload)) return cutShort();
        // The payload has already been read past, so the walk goes on at the link's text. With
        // inLink_ left false, the matching end code has no effect.
        if (!linksAllowed_) break;  // the text inside stays plain
        link.payloadLength = static_cast<int>(link.payload.size());
        links_.push_back(std::move(link));
        linkNodes_.clear();
        inLink_ = true;
        break;
    }
    case RICHTEXT_LINK_END:
        // The flush before this code has already put the link's last label into the list. A link
        // that is never ended keeps an empty list and cannot be touched.
        if (inLink_) links_.back().nodes = linkNodes_;
        inLink_ = false;
        break;
    case RICHTEXT_SIZE_PUSH:
        if (!need(kNibbleIntSize)) return cutShort();
        sizeStack_.push_back(readInt(m + pos));
        pos += kNibbleIntSize;
        fontDirty_ = true;
        break;
    case RICHTEXT_SIZE_POP:
        popStyle(sizeStack_);
        fontDirty_ = true;
        break;
    case RICHTEXT_FONT_PUSH: {
        std::string name;
        if (!readNamed(name)) return cutShort();
        fontStack_.push_back(std::move(name));
        fontDirty_ = true;
        break;
    }
    case RICHTEXT_FONT_POP:
        popStyle(fontStack_);
        fontDirty_ = true;
        break;
    case RICHTEXT_STROKE_PUSH:
        if (!need(8 + kNibbleIntSize)) return cutShort();
        strokeColorStack_.emplace_back(channel(pos), channel(pos + 2), channel(pos + 4), channel(pos + 6));
        strokeSizeStack_.push_back(readInt(m + pos + 8));
        pos += 8 + kNibbleIntSize;
        break;
    case RICHTEXT_STROKE_POP:
        // Colour and size are pushed and popped together, so both stacks keep the same depth.
        popStyle(strokeColorStack_);
        popStyle(strokeSizeStack_);
        break;
    case RICHTEXT_ANIMATION: {
        std::string name, action;
        if (!readNamed(name) || !readNamed(action)) return cutShort();
        addNewAnimation(name, action);
        break;
    }
    default:
        break;
    }
    return true;
}

// Consumes at least one byte, which keeps the walk moving. The character joins the pending run if
// the line has room, otherwise it starts the next line.
void RichText::readChar(size_t& pos) {
    const auto* m = reinterpret_cast<const unsigned char*>(markup_.data());
    size_t n = charLength(m[pos]);
    // A character cut short, or one whose tail is not made of continuation bytes, is its
    // lead byte alone: no code and no byte after the markup is swallowed into it.
    if (n > markup_.size() - pos) n = 1;
    for (size_t i = 1; i < n; ++i)
        if ((m[pos + i] & 0xC0) != 0x80) {
            // For example, a lead byte 0xE4 followed by the letter A is taken alone, and the A is
            // read as the next character.
            n = 1;
            break;
        }
    int64_t w = measure(m + pos, n);
    // The comparison is strict: at a wrap width of 400, a character 10 wide still fits after 389
    // but starts a new line after 390.
    if (lineWidth_ + w < wrapWidth_) {
        pendingText_.append(markup_, pos, n);
        lineWidth_ += w;
    } else {
        // While the line holds only plain text from its start, full lines are joined by newlines
        // into one label. Once a style change has put something on the line, the rest would start
        // at the wrong x, so the run is placed as its own label instead.
        if (lineFresh_) {
            if (!mergedText_.empty()) mergedText_ += '\n';
            mergedText_ += pendingText_;
            pendingText_.clear();
        } else {
            formatChanged();
        }
        pendingText_.assign(markup_, pos, n);
        lineWidth_ = w;
        realWidth_ = wrapWidth_;
    }
    pos += n;
}

// The width, as a label of these bytes alone would measure it in the current font and size.
int64_t RichText::measure(const unsigned char* bytes, size_t count) {
    // The path and the file check are needed only after a font or size change, not for each
    // character.
    if (fontDirty_) {
        fontDirty_ = false;
        auto path = ResourceName::path(kFontPathFormat, fontStack_.back());
        fontUsable_ = path && sizeStack_.back() > 0 && eng::FileUtils::getInstance()->isFileExist(*path);
        fontPath_ = path ? *path : std::string();
    }
    if (!fontUsable_) return 0;  // no label could be built in it: it places nothing either
    std::string_view s(reinterpret_cast<const char*>(bytes), count);
    auto size = static_cast<float>(sizeStack_.back());
    eng::FontMetrics& metrics = eng::FontMetrics::current();
    float w = 0;
    for (size_t i = 0; i < s.size();) w += metrics.advance(fontPath_, size, eng::utf8::next(s, i));
    return extent(w);
}

// Full lines go first, then the unfinished one, which keeps the reading order. Clearing lineFresh_
// tells readChar that text from here on may start in the middle of a line.
void RichText::formatChanged() {
    addNewItem(mergedText_);
    addNewItem(pendingText_);
    mergedText_.clear();
    pendingText_.clear();
    lineFresh_ = false;
}

// The node becomes a child, which keeps it alive; the lists only borrow it. Nodes added while a
// link is open also form its touchable area.
void RichText::placeOnLine(eng::Node* node) {
    addChild(node);
    lineNodes_.push_back(node);
    allNodes_.push_back(node);
    if (inLink_) linkNodes_.push_back(node);
}

void RichText::addNewItem(const std::string& text) {
    if (text.empty()) return;
    auto path = ResourceName::path(kFontPathFormat, fontStack_.back());
    if (!path) {
        eng::log("RichText: font name refused, run of %zu bytes not shown", text.size());
        return;
    }
    eng::TTFConfig config;
    config.fontFilePath = *path;
    config.fontSize = static_cast<float>(sizeStack_.back());
    QNLableTTF* label = QNLableTTF::create(config, text);
    if (!label) return;  // the engine logged why
    int64_t w = extent(label->getContentSize().width);
    int64_t h = extent(label->getContentSize().height);
    // A label that is too wide moves to a new line only if the current one holds something; on an
    // empty line it would gain nothing. At a wrap width of 400, a label 20 wide at x 390 moves
    // down.
    if (cursorX_ + w > wrapWidth_ && !lineNodes_.empty()) addNewLine();
    label->setAnchorPoint(eng::Vec2(0, 0.5f));
    label->setPosition(static_cast<float>(cursorX_), static_cast<float>(cursorY_));
    label->setTextColor(eng::Color4B(colorStack_.back(), 255));
    label->setBgColor(bgColorStack_.back());
    if (strokeSizeStack_.back() > 0) label->enableOutline(strokeColorStack_.back(), strokeSizeStack_.back());
    placeOnLine(label);
    // Raised after the possible line break, so the height counts for the line the label stands on.
    // lineWidth_ is left alone because readChar has already counted these characters.
    lineHeight_ = std::max(lineHeight_, h);
    cursorX_ += w;
}

void RichText::addNewImg(const std::string& name) {
    if (!ResourceName::isAcceptable(name)) {
        eng::log("RichText: image name of %zu bytes refused", name.size());
        return;
    }
    eng::Sprite* sprite = nullptr;
    // A frame already in the cache is preferred; otherwise the name is taken as that of a picture
    // file.
    if (eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        sprite = eng::Sprite::createWithSpriteFrame(frame);
    else
        sprite = eng::Sprite::create(name);
    if (!sprite) return;  // the engine logged the missing picture
    sprite->setAnchorPoint(eng::Vec2(0, 0.5f));
    int64_t w = extent(sprite->getContentSize().width);
    int64_t h = extent(sprite->getContentSize().height);
    if (cursorX_ + w > wrapWidth_) {
        addNewLine();
        realWidth_ = wrapWidth_;
    }
    sprite->setPosition(static_cast<float>(cursorX_), static_cast<float>(cursorY_));
    placeOnLine(sprite);
    lineHeight_ = std::max(lineHeight_, h);
    cursorX_ += w;
    // Text after the image wraps by lineWidth_, so the image's width must be added here; readChar
    // counts characters only.
    lineWidth_ += w;
    checkRealWidth();
}

void RichText::addNewAnimation(const std::string& name, const std::string& action) {
    AnimationRequest request;
    auto texture = ResourceName::path("animation/%s.png", name);
    auto plist = ResourceName::path("animation/%s.plist", name);
    auto description = ResourceName::path("animation/%s.xml", name);
    // The action forms no path here, so only its length is limited.
    if (!texture || !plist || !description || action.size() > ResourceName::kMaxLength) {
        eng::log("RichText: animation name of %zu bytes or action of %zu bytes refused", name.size(),
                 action.size());
        return;
    }
    if (!animationMaker()) {
        eng::log("RichText: no animation player, animation %s not shown", name.c_str());
        return;
    }
    request.name = name;
    request.action = action;
    request.texturePath = std::move(*texture);
    request.plistPath = std::move(*plist);
    request.descriptionPath = std::move(*description);
    eng::Size frame;
    eng::Node* node = animationMaker()(request, frame);
    if (!node) return;
    node->setAnchorPoint(eng::Vec2(0, 0.5f));
    // The room taken comes from the frame size the maker reports, not from the node's content
    // size.
    int64_t w = extent(frame.width);
    int64_t h = extent(frame.height);
    if (cursorX_ + w > wrapWidth_) {
        addNewLine();
        realWidth_ = wrapWidth_;
    }
    // The node is set at the middle of its slot: a frame 61 wide at x 100 goes to 130.
    node->setPosition(static_cast<float>(cursorX_ + w / 2), static_cast<float>(cursorY_));
    placeOnLine(node);
    lineHeight_ = std::max(lineHeight_, h);
    cursorX_ += w;
    lineWidth_ += w;
    checkRealWidth();
}

// Centring waits until the line is complete, because a later and taller node can still raise its
// height. An empty line counts with the minimum height.
void RichText::addNewLine() {
    lineFresh_ = true;
    for (eng::Node* n : lineNodes_) n->setPosition(n->getPositionX(), static_cast<float>(cursorY_ - lineHeight_ / 2));
    cursorX_ = 0;
    cursorY_ -= lineHeight_;
    height_ += lineHeight_;
    lineHeight_ = kMinLineHeight;
    lineNodes_.clear();
}

void RichText::checkRealWidth() {
    // Keeps the widest line so far, capped at the wrap width: lines of 120, 300 and 200 give 300.
    if (realWidth_ < wrapWidth_ && realWidth_ < lineWidth_) realWidth_ = std::min(lineWidth_, wrapWidth_);
}

// ---- links ---------------------------------------------------------------------------------------

// Every scroll view around the text shows only its own rectangle: a link scrolled out of
// it is not on screen and must not be touchable there.
bool RichText::insideVisibleArea(const eng::Vec2& world) const {
    for (const eng::Node* n = getParent(); n; n = n->getParent())
        if (const auto* view = dynamic_cast<const eng::ScrollView*>(n))
            if (!view->getViewRectInWorld().containsPoint(world)) return false;
    return true;
}

bool RichText::onTouchBegan(eng::Touch* touch) {
    // Cheap tests come first: without links, or while the node is not running or not visible, no
    // coordinates are converted.
    if (links_.empty() || !isRunning() || !isVisibleInTree()) return false;
    eng::Vec2 world = touch->getLocation();
    if (!insideVisibleArea(world)) return false;
    eng::Vec2 p = convertToNodeSpace(world);
    float w = clipSize_.width > 0 ? clipSize_.width : static_cast<float>(wrapWidth_);
    float h = clipSize_.height > 0 ? clipSize_.height : static_cast<float>(height_);
    bool inScrollView = false;
    for (const eng::Node* n = getParent(); n && !inScrollView; n = n->getParent())
        inScrollView = dynamic_cast<const eng::ScrollView*>(n) != nullptr;
    // Inside a scroll view the view's own rectangle (checked above) is the touchable area.
    if (!inScrollView && !eng::Rect(0, 0, w, h).containsPoint(p)) return false;
    // Links are tried in markup order and the first hit wins.
    for (const ActionNode& link : links_) {
        for (const eng::Node* node : link.nodes) {
            eng::Vec2 at = node->getPosition();
            eng::Size s = node->getContentSize();
            // Nodes are anchored at the middle of their left edge, so the box runs right from x
            // and half the height up and down. The right and top edges are excluded: a node 60 by
            // 30 at (40, 40) takes x from 40 to below 100 and y from 25 to below 55.
            if (at.x <= p.x && p.x < at.x + s.width && at.y - s.height / 2 <= p.y && p.y < at.y + s.height / 2) {
                // The script may rebuild links_, which ends the life of this reference and of both
                // loops, so the function returns without touching them again.
                runLink(link);
                return true;
            }
        }
    }
    return false;
}

void RichText::runLink(const ActionNode& link) {
    if (link.payload.size() < 4) {
        eng::log("RichText: link payload of %zu bytes has no script, nothing run", link.payload.size());
        return;
    }
    int32_t linkId = 0;  // read as the format has it; the script is all that runs
    VELMORA_UNPACK(link.payload.data(), static_cast<int>(link.payload.size()), ">i", &linkId);
    (void)linkId;
    // The script may lay this text out again or remove it: it runs from its own copy,
    // with the text kept alive until it returns.
    auto length = static_cast<int>(link.payload.size() - 4);
    // A payload of exactly 4 bytes leaves no script; the runner is then called with null and a
    // length of 0.
    char* copy = length > 0 ? static_cast<char*>(VELMORA_MALLOC(length)) : nullptr;
    if (length > 0 && !copy) {
        eng::log("RichText: no memory for a link script of %d bytes", length);
        return;
    }
    if (copy) std::memcpy(copy, link.payload.data() + 4, static_cast<size_t>(length));
    eng::RefPtr<RichText> keep(this);
    // A copy: the script may install another runner.
    ScriptRunner runner = linkRunner_ ? linkRunner_ : scriptRunner();
    // From this call on, the link may no longer exist; only the local copies are used afterwards.
    runner(copy, length);
    VELMORA_FREE(copy);
}
