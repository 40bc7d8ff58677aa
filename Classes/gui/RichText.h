#pragma once
// Styled text laid out from the byte markup of gui/RichTextCode.h: one QNLableTTF per run
// of text in one style, one sprite per image, one frame animation per animation code.
// Lines wrap at the wrap width and stack from the top; every node is centred vertically
// in its line; the content size is the block, with (0, 0) at its bottom left. Text inside
// a link code is touchable and runs the link's script.
//
// Markup is read as hostile: every read is bounded by the bytes that remain, a code cut
// short ends the walk, the default style is never popped, resource names are checked
// (Util/ResourceName.h), and the text keeps its own copy of the markup.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eng/Color4F.h"
#include "eng/Layer.h"
#include "gui/FontStyle.h"
#include "gui/RichTextCode.h"

namespace eng {
class Touch;
class TouchListener;
}

// One link: the nodes that form its touchable area and its payload (a 32-bit integer,
// then a server script).
struct ActionNode {
    std::vector<eng::Node*> nodes;  // children of the rich text, not retained
    std::string payload;
    int payloadLength = 0;
};

class RichText : public eng::Layer {
public:
    static constexpr int kDefaultWrapWidth = 400;
    static constexpr int kMinLineHeight = 25;
    // Widths and heights of one node are taken at most this large, so that hostile sizes
    // cannot overflow the layout's sums.
    static constexpr int64_t kMaxExtent = 1 << 16;

    // Where a touched link's script goes: start_svrctrl unless replaced (tests watch it
    // here; null, or an engine reset, puts start_svrctrl back). The bytes are a copy valid
    // during the call.
    using ScriptRunner = std::function<void(const char* script, long length)>;
    static void setScriptRunner(ScriptRunner runner);
    // This text's own runner for its links, in place of the global one (null: the global
    // one again). Texts written by players get a runner that lets only harmless items through.
    void setLinkRunner(ScriptRunner runner) { linkRunner_ = std::move(runner); }

    // Frame animations: the registry's three file paths (already checked and built) and the
    // action to loop. The maker registers the files, creates the player, starts the action
    // looping and gives its frame size; null when it cannot. By default the AnimationRole
    // player (tests replace it; null, or an engine reset, puts it back).
    struct AnimationRequest {
        std::string name, action;
        std::string texturePath, plistPath, descriptionPath;
    };
    using AnimationMaker = std::function<eng::Node*(const AnimationRequest& request, eng::Size& frameSize)>;
    static void setAnimationMaker(AnimationMaker maker);

    // Lays the markup out at the default wrap width; the text keeps a copy of it.
    static RichText* create(const char* markup, int length);

    void setText(const char* markup, int length);
    // Negative widths count as 0.
    void setWidth(int width);
    int getWidth() const { return static_cast<int>(wrapWidth_); }
    int getHeight() const;
    int getRealWidth() const;
    // Size of the touchable rectangle of the links outside a scroll view (0 = the block).
    void setClipSize(const eng::Size& size) { clipSize_ = size; }
    // On by default. Off, link codes are read past and no text becomes touchable: for
    // texts written by other players.
    void setLinksAllowed(bool allowed);
    bool areLinksAllowed() const { return linksAllowed_; }

    const std::vector<ActionNode>& getLinks() const { return links_; }
    const std::string& getMarkup() const { return markup_; }

    // ---- encoders: each returns a new buffer (release with free), not NUL-terminated,
    // and its length through outLength; null (and length 0) when the heap is exhausted.
    static char* wrapBmp(const char* name, int* outLength);
    static char* wrapAnim(const char* animation, const char* action, int* outLength);
    static char* wrapFontSize(const char* markup, int length, int size, int* outLength);
    static char* wrapFontName(const char* markup, int length, const char* fontName, int* outLength);
    static char* wrapFontColor(const char* markup, int length, const eng::Color3B& color, int* outLength);
    static char* wrapFontStroke(const char* markup, int length, const eng::Color3B& color, int strokeSize,
                                int* outLength);
    // stroke(font(size(colour(text)))).
    static char* wrapFontStyle(const char* text, int length, const FontStyle& style, int* outLength);

    bool init() override;
    void onEnter() override;

private:
    void registerListener();
    bool onTouchBegan(eng::Touch* touch);
    bool insideVisibleArea(const eng::Vec2& world) const;
    void runLink(const ActionNode& link);

    // layout
    void parseText();
    void parseInit();
    bool readCode(size_t& pos);
    void readChar(size_t& pos);
    void formatChanged();
    void addNewItem(const std::string& text);
    void addNewImg(const std::string& name);
    void addNewAnimation(const std::string& name, const std::string& action);
    void addNewLine();
    void checkRealWidth();
    void placeOnLine(eng::Node* node);
    int64_t measure(const unsigned char* bytes, size_t count);

    std::string markup_;
    bool linksAllowed_ = true;
    ScriptRunner linkRunner_;
    eng::RefPtr<eng::TouchListener> listener_;
    eng::Size clipSize_;

    int64_t wrapWidth_ = kDefaultWrapWidth;
    int64_t realWidth_ = 0;
    int64_t height_ = 0;
    int64_t cursorX_ = 0, cursorY_ = 0;
    int64_t lineWidth_ = 0;
    int64_t lineHeight_ = kMinLineHeight;
    bool lineFresh_ = true;
    bool inLink_ = false;
    std::string mergedText_, pendingText_;
    std::vector<ActionNode> links_;
    std::vector<eng::Node*> lineNodes_, linkNodes_, allNodes_;

    std::vector<eng::Color3B> colorStack_;
    std::vector<eng::Color4F> bgColorStack_;
    std::vector<int32_t> sizeStack_;
    std::vector<std::string> fontStack_;
    std::vector<eng::Color4B> strokeColorStack_;
    std::vector<int32_t> strokeSizeStack_;

    // The font file of the top font and size, worked out again after each change of them.
    bool fontDirty_ = true;
    bool fontUsable_ = false;
    std::string fontPath_;
};
