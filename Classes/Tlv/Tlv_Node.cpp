/*
 * Builds a tree of interface nodes from server bytes and keeps it changeable afterwards. Parsing
 * fills plain fields and child lists; layout later turns those fields into widgets, once, and runs
 * the node's on-show script. Attribute updates change the fields of a live node and, for some of
 * them, its widgets at once; other changes replace or delete whole nodes by id or append list
 * items. The child lists own the nodes and _parent points back without owning, while the display
 * parent may be a table cell. Scripts may change the tree, so holds and copies surround the steps
 * that run them.
 */
#include "Tlv/Tlv_Node.h"

#include <cstring>

#include "Tlv/Tlv.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/ResourceName.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/CallFunc.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNButton.h"
#include "gui/QNHealthBar.h"
#include "gui/QNRichEdit.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/QNTableView.h"
#include "gui/RichText.h"

Tlv_Node* g_rootnode = nullptr;

void velmora_setRootNode(Tlv_Node* node) {
    // Retaining the new node before releasing the old one makes setting the same node again
    // harmless: its count goes up and then down without reaching zero in between. The global is
    // switched before the release, so code run by the old tree's destruction already sees the new
    // root.
    if (node) node->retain();
    Tlv_Node* old = g_rootnode;
    g_rootnode = node;
    if (old) old->release();
}

namespace {
constexpr long kItemHeader = 6;

// Frees a decoded name once its text is copied; an empty value counts as absent.
std::string takeName(char* bytes) {
    std::string s = bytes ? bytes : "";
    VELMORA_FREE(bytes);
    return s;
}

// Replaces an owned byte run, releasing the previous one.
void replaceRun(char*& field, int32_t& fieldLen, char* value, int32_t len) {
    if (field != value) VELMORA_FREE(field);
    field = value;
    fieldLen = len;
}


void freeNames(std::vector<char*>& names) {
    for (char* n : names) VELMORA_FREE(n);
    names.clear();
}
} // namespace

Tlv_NodeInfo_T* Tlv_Node::getTlvNodeInfo(const char* bytes, long length) {
    // Returns a small tracked record for one item, or null when the header or value does not fit.
    // The caller owns the record, but its data pointer still leads into the bytes passed in, so
    // those must outlive every read through it.
    if (!bytes || length < kItemHeader) return nullptr;
    uint16_t type = 0;
    int32_t len = 0;
    if (VELMORA_UNPACK(bytes, kItemHeader, ">Hi", &type, &len) != kItemHeader) return nullptr;
    // The subtraction cannot go negative because at least 6 bytes were required above. With 10
    // bytes given, a length of 4 passes and 5 is refused.
    if (len < 0 || len > length - kItemHeader) {
        eng::log("node item: length %d does not fit in %ld bytes", len, length - kItemHeader);
        return nullptr;
    }
    auto* info = static_cast<Tlv_NodeInfo_T*>(VELMORA_MALLOC(sizeof(Tlv_NodeInfo_T)));
    if (!info) return nullptr;
    info->type = type;
    info->length = len;
    info->data = bytes + kItemHeader;
    return info;
}

Tlv_Node* Tlv_Node::create(Tlv_NodeInfo_T* info) { return createAt(info, 1); }

// Takes over info: the node's destructor frees it, including when init fails. On success the node
// is autoreleased, so a caller that wants to keep it must retain it or put it into an owning list.
Tlv_Node* Tlv_Node::createAt(Tlv_NodeInfo_T* info, int depth) {
    if (!info) return nullptr;
    auto* node = new Tlv_Node;
    node->_info = info;  // freed with the node, also when it cannot be set up
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    // The depth must be set before parsing, since children made during parseLayout take this value
    // plus one. The touch flag is tested after parsing because it comes from an attribute.
    node->_depth = depth;
    node->parseLayout();
    if (node->_swallowTouch) node->registerSwallowingListener();
    return node;
}

// A node kept elsewhere may outlive this list's owner: it must not point back at it.
void Tlv_Node::releaseAll(NodeList& list) {
    for (auto& n : list) n->_parent = nullptr;
    list.clear();
}

Tlv_Node::~Tlv_Node() {
    releaseAll(_children);
    releaseAll(_tabHeads);
    releaseAll(_tabPages);
    freeNames(_bindNames);
    VELMORA_FREE(_text);
    VELMORA_FREE(_richText);
    VELMORA_FREE(_tlv);
    VELMORA_FREE(_onShowTlv);
    VELMORA_FREE(_userdata);
    VELMORA_FREE(_info);
}

void Tlv_Node::parseLayout() {
    if (!_info || !_info->data || _info->length <= 0) return;
    readAttributes(_info->data, _info->length, Mode::Create);
}

int Tlv_Node::parseTlvData(const char* p, long remaining) { return readAttribute(p, remaining, Mode::Create); }

int Tlv_Node::updateTlvAttr(const char* p, long remaining) { return readAttribute(p, remaining, Mode::Update); }

void Tlv_Node::updateTlvAttrs(const char* p, long remaining) { readAttributes(p, remaining, Mode::Update); }

// Applies attributes until the bytes run out. readAttribute's return value is the step to the next
// one, so a result of 0 or less has to end the loop: without the size of the bad attribute, the
// start of the next is unknown. What was read before it stays in effect.
void Tlv_Node::readAttributes(const char* p, long r, Mode mode) {
    while (r >= 1) {
        int n = readAttribute(p, r, mode);
        if (n <= 0) {
            eng::log("node %d: attributes end at a bad attribute, %ld bytes left unread", _id, r);
            return;
        }
        r -= n;
        p += n;
    }
}

// Decodes one attribute and returns the bytes it took, tag included, or -1 when it is cut short.
// Create mode leaves widgets alone, since they come with layout; Update mode stores the value and,
// for position, anchor, visibility, background, label and percent, also acts on the live node. A
// TAG_SIZE attribute takes 2 + 8 = 10 bytes.
int Tlv_Node::readAttribute(const char* p, long remaining, Mode mode) {
    const bool create = mode == Mode::Create;
    VelmoraReader in(VELMORA_SRC, __LINE__, p, remaining);
    uint16_t tag = 0;
    if (!in.read<">H">(&tag)) return -1;
    eng::log(create ? "tlv tag:%d" : "parseAndUpdateTlvAttr: tag:%d", tag);
    switch (tag) {
    case TAG_ID: {
        int32_t id = 0;
        if (!in.read<">i">(&id)) return -1;
        _id = id;
        setNodeId(id);
        if (!create) eng::log(" id:%ld", static_cast<long>(id));
        break;
    }
    case TAG_SIZE: {
        int32_t w = 0, h = 0;
        if (!in.read<">ii">(&w, &h)) return -1;
        _width = w;
        _height = h;
        eng::log(create ? "size:%ld-%ld" : " size:%ld-%ld", static_cast<long>(w), static_cast<long>(h));
        break;
    }
    case TAG_ZORDER: {
        int16_t z = 0;
        if (!in.read<">h">(&z)) return -1;
        _zorder = z;
        eng::log("zorder:%d", z);
        break;
    }
    case TAG_POSITION: {
        int32_t x = 0, y = 0;
        if (!in.read<">ii">(&x, &y)) return -1;
        _position = eng::Vec2(static_cast<float>(x), static_cast<float>(y));
        eng::log("_position:%f-%f", static_cast<double>(_position.x), static_cast<double>(_position.y));
        if (!create) setPosition(_position);
        break;
    }
    case TAG_BGIMG:
    case TAG_BGSELIMG:
    case TAG_LIST_GRID_IMG: {
        int8_t scale9 = 0;
        int32_t len = 0;
        char* name = nullptr;
        if (!in.read<">bip">(&scale9, &len, &name)) {
            VELMORA_FREE(name);
            return -1;
        }
        std::string s = takeName(name);
        if (tag == TAG_BGIMG) {
            _bgScale9 = scale9;
            _bgimg = s;
            eng::log("_bgimg:%s, namelen=%ld", s.c_str(), static_cast<long>(len));
            if (!create) bgImgChanged();
        } else if (tag == TAG_BGSELIMG) {
            _bgSelScale9 = scale9;
            _bgSelImg = s;
            eng::log("_bgSelImg:%s, namelen=%ld", s.c_str(), static_cast<long>(len));
        } else {
            _listGridImgScale9 = scale9;
            _listGridImg = s;
            eng::log("_listGridImg:%s, namelen=%ld", s.c_str(), static_cast<long>(len));
        }
        break;
    }
    case TAG_LABEL:
    case TAG_RICHTEXT:
    case TAG_TLV:
    case TAG_USERDATA:
    case TAG_ONSHOW_TLV: {
        int32_t len = 0;
        char* run = nullptr;
        if (!in.read<">ip">(&len, &run)) {
            VELMORA_FREE(run);
            return -1;
        }
        switch (tag) {
        case TAG_LABEL:
            replaceRun(_text, _textlen, run, len);
            eng::log(create ? "_textlen:%ld, _text=%s" : "TAG_LABEL: _textlen=%ld, _text=%s", static_cast<long>(len),
                     run);
            if (!create) labelChanged();
            break;
        case TAG_RICHTEXT:
            replaceRun(_richText, _richTextLen, run, len);
            eng::log("_richTextLen:%ld, _richText=%s", static_cast<long>(len), run);
            break;
        case TAG_TLV:
            replaceRun(_tlv, _tlvlen, run, len);
            eng::log("_tlvlen:%ld, _text=%s", static_cast<long>(len), run);
            break;
        case TAG_USERDATA:
            replaceRun(_userdata, _userdatalen, run, len);
            eng::log("TAG_USERDATA, _userdatalen=%ld, userdata=%s", static_cast<long>(len), run);
            break;
        default:
            replaceRun(_onShowTlv, _onShowTlvLen, run, len);
            eng::log("_tlvlen:%ld, _text=%s", static_cast<long>(len), run);
            break;
        }
        break;
    }
    case TAG_CHILDREN:
    case TAG_LIST_ITEMS:
    case TAG_TAB_HEADS:
    case TAG_TAB_PAGES: {
        // The nested reader has its own position, so the bytes it used are skipped here to keep
        // this reader in step.
        long n = readChildItems(tag, in.cursor(), static_cast<long>(in.remaining()), mode);
        if (n < 0 || !in.skip(n)) return -1;
        break;
    }
    case TAG_VISIBLE: {
        int8_t v = 0;
        if (!in.read<">b">(&v)) return -1;
        _visible = v;
        if (!create) setVisible(v != 0);
        break;
    }
    case TAG_ANIMATION: {
        int16_t len = 0;
        char* name = nullptr;
        char* action = nullptr;
        int8_t loop = -1;
        int16_t count = 0;
        if (!in.read<">hp">(&len, &name)) {
            VELMORA_FREE(name);
            return -1;
        }
        std::string aniName = takeName(name);
        eng::log("_aniName:%s, namelen=%d", aniName.c_str(), len);
        if (!in.read<">hp">(&len, &action)) {
            VELMORA_FREE(action);
            return -1;
        }
        std::string aniAction = takeName(action);
        eng::log("_aniActionName:%s, namelen=%d", aniAction.c_str(), len);
        if (!in.read<">bh">(&loop, &count)) return -1;
        eng::log("_aniLoop:%d", loop);
        eng::log("bindnum=%d", count);
        // Each bound name needs at least its 2-byte length, so 5 names need 10 bytes behind the
        // count. Testing that first stops a large count before the loop starts.
        if (!VelmoraReader::countFits(count, in.remaining(), 2)) {
            eng::log("node %d: %d bound animations do not fit", _id, count);
            return -1;
        }
        std::vector<char*> binds;
        for (int i = 0; i < count; ++i) {
            char* bind = nullptr;
            if (!in.read<">hp">(&len, &bind)) {
                VELMORA_FREE(bind);
                freeNames(binds);
                return -1;
            }
            eng::log("name:%s, namelen=%d", bind, len);
            binds.push_back(bind);
        }
        uint8_t rgb[3] = {};
        if (!in.read<">BBB">(&rgb[0], &rgb[1], &rgb[2])) {
            freeNames(binds);
            return -1;
        }
        // The fields change together and only now, when the whole attribute has been read; a short
        // one leaves the former animation as it was.
        _aniName = aniName;
        _aniActionName = aniAction;
        _aniLoop = loop;
        freeNames(_bindNames);
        _bindNames = std::move(binds);
        _bindColor = eng::Color3B(rgb[0], rgb[1], rgb[2]);
        break;
    }
    case TAG_LIST_GRID: {
        int32_t w = 0, h = 0;
        if (!in.read<">ii">(&w, &h)) return -1;
        _listGridW = w;
        _listGridH = h;
        eng::log("_listGridW=%ld, _listGridH=%ld", static_cast<long>(w), static_cast<long>(h));
        break;
    }
    case TAG_ANCHOR: {
        int32_t x = 0, y = 0;
        if (!in.read<">ii">(&x, &y)) return -1;
        // Anchors travel as hundredths: 50 becomes 0.5 and 100 becomes 1.0.
        _anchor = eng::Vec2(static_cast<float>(x / 100.0), static_cast<float>(y / 100.0));
        eng::log("_anchor=(%f, %f)", static_cast<double>(_anchor.x), static_cast<double>(_anchor.y));
        if (!create) setAnchorPoint(_anchor);
        break;
    }
    case TAG_TAB_SELECTED_INDEX:
    case TAG_INPUT_LIMIT:
    case TAG_PROCESSVALUE: {
        int32_t v = 0;
        if (!in.read<">i">(&v)) return -1;
        if (tag == TAG_TAB_SELECTED_INDEX) {
            _tabSelIndex = v;
            eng::log("TAG_TAB_SELECTED_INDEX, _tabSelIndex=%ld", static_cast<long>(v));
        } else if (tag == TAG_INPUT_LIMIT) {
            _inputlimit = v;
            eng::log("TAG_INPUT_LIMIT, _inputlimit=%ld", static_cast<long>(v));
        } else {
            _percent = v;
            eng::log("TAG_PROCESSVALUE, _percent=%ld", static_cast<long>(v));
            if (!create) percentChanged();
        }
        break;
    }
    case TAG_IMG_COLOR: {
        uint8_t rgb[3] = {};
        if (!in.read<">BBB">(&rgb[0], &rgb[1], &rgb[2])) return -1;
        _imgColor = eng::Color3B(rgb[0], rgb[1], rgb[2]);
        eng::log("TAG_IMG_COLOR, _imgColor(%d, %d, %d)", rgb[0], rgb[1], rgb[2]);
        break;
    }
    case TAG_SWALLOWTOUCH:
    case TAG_ENABLE: {
        int8_t v = 0;
        if (!in.read<">b">(&v)) return -1;
        if (tag == TAG_SWALLOWTOUCH) {
            _swallowTouch = v != 0;
            eng::log("TAG_SWALLOWTOUCH, _swallowTouch=%d", _swallowTouch ? 1 : 0);
        } else {
            _enable = v != 0;
            eng::log("TAG_ENABLE, _enable=%d", _enable ? 1 : 0);
        }
        break;
    }
    default:
        break;  // tags without a value: only the two tag bytes
    }
    return static_cast<int>(in.consumed());
}

// Reads a counted run of child items and returns the bytes used, or -1 when even the count is
// missing. In Create mode the items become nodes in the list chosen by the tag. In Update mode
// they are stepped over without change, because nodes inside a tree are addressed by their own
// ids.
long Tlv_Node::readChildItems(int tag, const char* p, long remaining, Mode mode) {
    VelmoraReader in(VELMORA_SRC, __LINE__, p, remaining);
    int32_t count = 0;
    if (!in.read<">i">(&count)) return -1;
    eng::log(tag == TAG_TAB_PAGES ? "TAG_TAB_PAGES, childnum=%ld" : "childnum=%ld", static_cast<long>(count));
    const bool create = mode == Mode::Create;
    NodeList* target = tag == TAG_TAB_HEADS ? &_tabHeads : tag == TAG_TAB_PAGES ? &_tabPages : &_children;
    if (create) {
        releaseAll(*target);
        if (tag == TAG_TAB_HEADS) _headsAreList = false;
    }
    for (int32_t i = 0; i < count; ++i) {
        Tlv_NodeInfo_T* info = getTlvNodeInfo(in.cursor(), static_cast<long>(in.remaining()));
        if (!info) {
            // The item cannot be trusted, nor anything behind it in this run.
            eng::log("node %d: child list ends at item %d of %ld", _id, i, static_cast<long>(count));
            // Skipping to the end makes the run count as fully read, so the attribute loop above
            // ends quietly instead of reading item bytes as tags.
            in.skip(static_cast<long>(in.remaining()));
            break;
        }
        // Taken before createAt gets the record, which it may free when it fails.
        long itemSize = kItemHeader + info->length;
        if (!create) {
            VELMORA_FREE(info);
        } else if (_depth >= kMaxDepth) {
            // Each level of nesting is a level of recursion through createAt, so the cap bounds
            // the stack that one script can use.
            eng::log("node %d: tree deeper than %d levels, the rest is not read", _id, kMaxDepth);
            VELMORA_FREE(info);
            in.skip(static_cast<long>(in.remaining()));
            break;
        } else {
            uint16_t type = info->type;
            if (Tlv_Node* child = createAt(info, _depth + 1)) {
                child->_parent = this;
                target->emplace_back(child);
                if (tag == TAG_TAB_HEADS && type == NODE_TYPE_LIST) _headsAreList = true;
            } else {
                eng::log("node %d: child item %d cannot be made, left out", _id, i);
            }
        }
        in.skip(itemSize);
    }
    return static_cast<long>(in.consumed());
}

void Tlv_Node::registerSwallowingListener() {
    auto* listener = eng::TouchListener::forwardingTo(this);
    listener->setSwallowTouches(true);
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
}

// No hit test: while shown, the node takes every touch that nothing drawn above it took.
bool Tlv_Node::onTouchBegan(eng::Touch*) { return _swallowTouch && isVisibleInTree(); }

// Searches depth first: the node itself, then children, heads and pages. With a duplicate id the
// first hit in that order wins, and this can be the node the search began at.
Tlv_Node* Tlv_Node::getChildById(int id) {
    if (_id == id) return this;
    for (auto* list : {&_children, &_tabHeads, &_tabPages})
        for (auto& n : *list)
            if (Tlv_Node* hit = n->getChildById(id)) return hit;
    return nullptr;
}

// ---- pictures and scripts -----------------------------------------------------------------

namespace {

// Picture names come from the server: a refused name counts as a missing picture.
bool usableName(const std::string& name) {
    if (name.empty()) return false;
    if (ResourceName::isAcceptable(name)) return true;
    eng::log("node: picture name refused (%zu bytes)", name.size());
    return false;
}

eng::Sprite* plainPicture(const std::string& name) {
    if (!usableName(name)) return nullptr;
    if (eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        return eng::Sprite::createWithSpriteFrameName(name);
    return eng::Sprite::create(name);
}

eng::Scale9Sprite* ninePicture(const std::string& name) {
    if (!usableName(name)) return nullptr;
    if (eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        return eng::Scale9Sprite::createWithSpriteFrameName(name);
    return eng::Scale9Sprite::create(name);
}

// The player of an animation by name, its three files registered first; null for a name
// whose file names would be refused or that gives no animation.
AnimationRole* makeRole(const std::string& name) {
    auto tex = ResourceName::path(AnimationUtilManager::kTextureFormat, name);
    auto plist = ResourceName::path(AnimationUtilManager::kFrameListFormat, name);
    auto xml = ResourceName::path(AnimationUtilManager::kDescriptionFormat, name);
    if (!tex || !plist || !xml) {
        eng::log("node: animation name refused (%zu bytes)", name.size());
        return nullptr;
    }
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(*tex, *plist, *xml);
    return AnimationRole::create(name);
}

eng::Size sizeOf(int32_t w, int32_t h) { return eng::Size(static_cast<float>(w), static_cast<float>(h)); }

// A tracked copy of n bytes with two zero bytes behind them, as the codec makes them.
char* trackedCopy(const char* bytes, int32_t n) {
    auto* copy = static_cast<char*>(VELMORA_MALLOC(static_cast<size_t>(n) + 2));
    if (!copy) return nullptr;
    if (n > 0) std::memcpy(copy, bytes, static_cast<size_t>(n));
    copy[n] = copy[n + 1] = 0;
    return copy;
}

} // namespace

// A script may change or close the window that runs it: it runs from a copy, with the node
// that owns it held until it is done.
void Tlv_Node::runScript(Tlv_Node* holder, const char* script, int32_t length) {
    // The hold covers a script that drops the last reference to the holder. An empty script is
    // still passed on, because start_svrctrl closes the wait box even with nothing to run.
    eng::RefPtr<Tlv_Node> hold(holder);
    const std::string copy = script && length > 0 ? std::string(script, static_cast<size_t>(length)) : std::string();
    start_svrctrl(copy.data(), static_cast<long>(copy.size()));
}

void Tlv_Node::runScriptLater(const char* script, int32_t length) {
    // The string is captured by value, since the item that owned the script may be gone by the
    // next action step.
    std::string copy = script && length > 0 ? std::string(script, static_cast<size_t>(length)) : std::string();
    runAction(eng::CallFunc::create([this, copy] { runScript(this, copy.data(), static_cast<int32_t>(copy.size())); }));
}

// ---- layout by type -------------------------------------------------------------------------

void Tlv_Node::layout() {
    // Builds the widgets once; later calls return here. A hidden node stops before the switch with
    // _laidOut still false, so it is built when layout is called again after it has been shown, as
    // selectTabByButton does for pages.
    if (_laidOut) return;
    // Sizes come from the server: a negative one counts as none.
    if (_width < 0) _width = 0;
    if (_height < 0) _height = 0;
    setContentSize(sizeOf(_width, _height));
    if (!isVisible()) return;
    eng::RefPtr<Tlv_Node> hold(this);
    switch (getType()) {
    case NODE_TYPE_PANEL:
    case NODE_TYPE_PLAIN_PANEL: layoutNode(); break;
    case NODE_TYPE_BUTTON: layoutButton(); break;
    case NODE_TYPE_LIST: layoutList(); break;
    case NODE_TYPE_EDIT: layoutEdit(); break;
    case NODE_TYPE_ANIMATION: layoutAnimation(); break;
    case NODE_TYPE_TAB: layoutTab(); break;
    case NODE_TYPE_PROGRESS_BAR: layoutProgressBar(); break;
    default: break;
    }
    // Set before the on-show script runs: the script may update this node, and labelChanged and
    // bgImgChanged ignore nodes not laid out. It also stops the script from starting a second
    // layout.
    _laidOut = true;
    if (_onShowTlv && _onShowTlvLen > 0) runScript(this, _onShowTlv, _onShowTlvLen);
}

void Tlv_Node::setBgImg(const std::string& name, int8_t scale9) {
    // An empty name leaves the current background in place. Any other name removes it first, so a
    // picture that cannot be loaded leaves the node without one.
    if (name.empty()) return;
    removeChildByTag(kTagBackground);
    eng::Node* bg = nullptr;
    if (scale9) {
        if (eng::Scale9Sprite* s = ninePicture(name)) {
            s->setPreferredSize(sizeOf(std::max(0, _width), std::max(0, _height)));
            s->setColor(_imgColor);
            bg = s;
        }
    } else if (eng::Sprite* s = plainPicture(name)) {
        const eng::Size ps = s->getContentSize();
        // A missing size is taken from the picture, then the picture is scaled to the node: a 50
        // by 20 image in a 100 by 20 node gets scales 2.0 and 1.0, and a node without size gets
        // 1.0 for both.
        if (_width < 1) _width = static_cast<int32_t>(ps.width);
        if (_height < 1) _height = static_cast<int32_t>(ps.height);
        setContentSize(sizeOf(_width, _height));
        // A picture of no size is not scaled (no division by zero).
        if (ps.width > 0 && ps.height > 0) {
            s->setScaleX(static_cast<float>(_width) / ps.width);
            s->setScaleY(static_cast<float>(_height) / ps.height);
        }
        bg = s;
    }
    if (!bg) return;
    bg->setAnchorPoint(eng::Vec2(0, 0));
    bg->setPosition(eng::Vec2(0, 0));
    addChild(bg, -1, kTagBackground);
    eng::log("show img:%s", name.c_str());
}

void Tlv_Node::addLabel() {
    RichText* label = RichText::create(_text, _textlen);
    if (!label) return;
    const eng::Size ls = label->getContentSize();
    // The node grows to fit its text but does not shrink: a 120 wide label in an 80 wide node
    // makes the node 120, and the label is then centred at x 60.
    if (ls.width > static_cast<float>(_width)) _width = static_cast<int32_t>(ls.width);
    if (ls.height > static_cast<float>(_height)) _height = static_cast<int32_t>(ls.height);
    setContentSize(sizeOf(_width, _height));
    label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    label->setPosition(eng::Vec2(static_cast<float>(_width / 2), static_cast<float>(_height / 2)));
    addChild(label, _zorder, kTagLabel);
}

void Tlv_Node::layoutNode() {
    // The background comes first because it may supply the node's size, which the scroll view and
    // label then use.
    setBgImg(_bgimg, _bgScale9);
    if (_richText && _richTextLen > 0) {
        if (auto* view = QNRichTextScrollView::create(_richText, _richTextLen, sizeOf(_width, _height))) {
            view->setAnchorPoint(eng::Vec2(0, 0));
            view->setPosition(eng::Vec2(0, 0));
            addChild(view, _zorder);
        }
    }
    if (_text && _textlen > 0) addLabel();
    // A child's on-show script may change this list: walk a copy, and place only the
    // children that are still ours.
    const NodeList kids = _children;
    for (const auto& child : kids) {
        // Laid out before being placed, since layoutButton rewrites its anchor and position, and
        // the values used below must be the new ones.
        child->layout();
        if (child->_parent != this || child->getParent()) continue;
        child->setAnchorPoint(child->_anchor);
        child->setPosition(child->_position);
        // Applied after layout, because layout builds nothing for a node that is hidden at that
        // time.
        child->setVisible(child->_visible != 0);
        addChild(child.get(), child->_zorder);
    }
}

void Tlv_Node::layoutButton() {
    eng::Menu* menu = eng::Menu::create();
    menu->setAnchorPoint(eng::Vec2(0, 0));
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, _zorder, kTagMenu);
    const char* caption = _text ? _text : "";
    const int captionLen = _text ? _textlen : 0;
    const char* pressed = _bgSelImg.empty() ? nullptr : _bgSelImg.c_str();
    auto press = [this](eng::Ref* sender) { onClickBtn(sender); };
    QNButton* button = _bgScale9 ? QNButton::createWithScale9(_bgimg, caption, captionLen, sizeOf(_width, _height),
                                                              press, pressed)
                                 : QNButton::create(_bgimg, caption, captionLen, press, pressed);
    if (!button) return;
    const eng::Size bs = button->getContentSize();
    // Anchored at its centre from now on, without moving on screen.
    if (_anchor.x != 0.5f) {
        // Moving the anchor to the centre is offset by the same share of the button's size: anchor
        // 0 on an 80 wide button adds 40 to x, anchor 1 takes 40 away. The size used is the
        // button's, so this waits until it exists.
        _position.x += static_cast<float>(static_cast<int>((0.5 - _anchor.x) * bs.width));
        _anchor.x = 0.5f;
    }
    if (_anchor.y != 0.5f) {
        _position.y += static_cast<float>(static_cast<int>((0.5 - _anchor.y) * bs.height));
        _anchor.y = 0.5f;
    }
    setAnchorPoint(_anchor);
    setPosition(_position);
    setContentSize(bs);
    button->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    button->setPosition(eng::Vec2(bs.width * 0.5f, bs.height * 0.5f));
    button->setColor(_imgColor);
    menu->addChild(button, 0, kTagButton);
}

void Tlv_Node::layoutEdit() {
    QNRichEdit* edit = QNRichEdit::create(sizeOf(_width, _height));
    if (!edit) return;
    edit->setAnchorPoint(eng::Vec2(0, 0));
    edit->setPosition(eng::Vec2(0, 0));
    addChild(edit, 0, kTagEdit);
    // The text ends at its first zero byte or at _textlen, whichever comes first, so the string
    // does not depend on a terminator.
    if (_text) edit->insertText(std::string(_text, strnlen(_text, static_cast<size_t>(std::max(0, _textlen)))));
}

void Tlv_Node::layoutAnimation() {
    if (_aniName.empty()) return;
    AnimationRole* role = makeRole(_aniName);
    if (!role) return;
    role->setAnchorPoint(eng::Vec2(0, 0));
    role->setPosition(eng::Vec2(0, 0));
    addChild(role, 0);
    // Bound animations follow the main one's action: it is started first.
    if (!_aniActionName.empty()) role->play(_aniActionName, _aniLoop, nullptr, false, false);
    for (char* name : _bindNames) {
        AnimationRole* bound = makeRole(name ? name : "");
        if (!bound) continue;
        bound->setPosition(eng::Vec2(0, 0));
        bound->setColor(_bindColor);
        role->addBindRole(bound);
    }
}

void Tlv_Node::layoutProgressBar() {
    eng::Scale9Sprite* bg = ninePicture(_bgimg);
    eng::Scale9Sprite* fill = ninePicture(_bgSelImg);
    if (bg) bg->setPreferredSize(sizeOf(_width, _height));
    QNHealthBar* bar = QNHealthBar::nodeWithSprite(bg, fill, _percent, _width, _height, _text, _textlen);
    if (!bar) return;
    bar->setAnchorPoint(eng::Vec2(0, 0));
    bar->setPosition(eng::Vec2(0, 0));
    addChild(bar, 0, kTagProgressBar);
}

// Shows the selected look of a list item or tab head: a button switches its own state, a panel
// swaps its background. A panel without a selected picture stays as it is, and other types have no
// such look.
void Tlv_Node::setSelected(bool selected) {
    switch (getType()) {
    case NODE_TYPE_BUTTON: {
        eng::Node* menu = getChildByTag(kTagMenu);
        auto* button = menu ? dynamic_cast<QNButton*>(menu->getChildByTag(kTagButton)) : nullptr;
        if (!button) return;
        if (selected) button->selected();
        else button->unselected();
        return;
    }
    case NODE_TYPE_PANEL:
        if (_bgSelImg.empty()) return;
        if (selected) setBgImg(_bgSelImg, _bgSelScale9);
        else setBgImg(_bgimg, _bgScale9);
        return;
    default: return;
    }
}

// A button that is a tab head finds its index in its tag: base plus 2 selects page 2, and with
// button heads the tab then runs the head's script. Any other button runs its own script.
void Tlv_Node::onClickBtn(eng::Ref*) {
    eng::RefPtr<Tlv_Node> hold(this);
    auto* tab = dynamic_cast<Tlv_Node*>(getParent());
    if (tab && tab->getType() == NODE_TYPE_TAB) {
        tab->selectTabByIndex(getTag() - kTagTabHeadBase);
        return;
    }
    runScript(this, _tlv, _tlvlen);
}

// ---- changes to widgets of a laid-out node ---------------------------------------------------

void Tlv_Node::labelChanged() {
    if (!_laidOut) return;
    if (getType() == NODE_TYPE_PROGRESS_BAR) {
        if (auto* bar = dynamic_cast<QNHealthBar*>(getChildByTag(kTagProgressBar))) bar->setText(_text, _textlen);
        return;
    }
    if (auto* label = dynamic_cast<RichText*>(getChildByTag(kTagLabel))) {
        label->setText(_text, _textlen);
        return;
    }
    if (_text && _textlen > 0) addLabel();
}

void Tlv_Node::bgImgChanged() {
    if (!_laidOut) return;
    if (getType() == NODE_TYPE_BUTTON) {
        eng::Node* menu = getChildByTag(kTagMenu);
        auto* button = menu ? dynamic_cast<QNButton*>(menu->getChildByTag(kTagButton)) : nullptr;
        if (!button || !usableName(_bgimg)) return;
        if (_bgScale9) button->setScale9Image(_bgimg);
        else button->setImage(_bgimg);
    } else if (getType() == NODE_TYPE_PANEL) {
        setBgImg(_bgimg, _bgScale9);
    }
}

void Tlv_Node::percentChanged() {
    // No _laidOut test is needed: without a bar the cast gives null, and layout later passes the
    // stored percent.
    if (auto* bar = dynamic_cast<QNHealthBar*>(getChildByTag(kTagProgressBar))) bar->setPercent(_percent);
}

// ---- lists ----------------------------------------------------------------------------------

eng::TableView* Tlv_Node::table() const { return dynamic_cast<eng::TableView*>(getChildByTag(kTagTable)); }

void Tlv_Node::layoutList() {
    setContentSize(sizeOf(_width, _height));
    eng::log("layoutList:_width=%ld, _height=%ld, _listGridW=%ld", static_cast<long>(_width),
             static_cast<long>(_height), static_cast<long>(_listGridW));
    // Cell sizes below 1 make no table, which also keeps the division below from dividing by zero.
    // A width of 200 gives 3 columns at grid width 60 and so a QNTableView, 1 column at 150 and a
    // plain table, and none at 250, so nothing is shown.
    if (_listGridW < 1 || _listGridH < 1) return;
    const int32_t columns = _width / _listGridW;
    eng::TableView* t = nullptr;
    if (columns > 1) t = QNTableView::create(this, sizeOf(_width, _height));
    else if (columns == 1) t = eng::TableView::create(this, sizeOf(_width, _height));
    if (!t) return;
    t->setAnchorPoint(eng::Vec2(0, 0));
    t->setPosition(eng::Vec2(0, 0));
    t->setDelegate(this);
    t->setDirection(eng::ScrollView::Direction::Vertical);
    t->setFillOrder(eng::TableView::FillOrder::TopDown);
    addChild(t, 0, kTagTable);
    t->reloadData();
}

long Tlv_Node::numberOfCells(eng::TableView*) { return static_cast<long>(_children.size()); }

eng::Size Tlv_Node::cellSize(eng::TableView*) { return sizeOf(_listGridW, _listGridH); }

// Hands the table a cell holding the item node itself, not a copy of it. The item is laid out when
// its cell is first asked for, so its widgets and its on-show script wait until then.
eng::TableViewCell* Tlv_Node::cellAtIndex(eng::TableView* t, long idx) {
    eng::RefPtr<Tlv_Node> hold(this);
    eng::TableViewCell* cell = t->dequeueCell();
    if (!cell) cell = eng::TableViewCell::create();
    // The items belong to the list: they leave the cell without being cleaned up.
    cell->removeAllChildrenWithCleanup(false);
    if (idx < 0 || idx >= static_cast<long>(_children.size())) return cell;
    eng::RefPtr<Tlv_Node> item = _children[static_cast<size_t>(idx)];
    item->layout();
    if (item->_parent != this) return cell;  // its on-show script took it away
    item->removeFromParentAndCleanup(false);
    item->setAnchorPoint(eng::Vec2(0, 0));
    item->setPosition(eng::Vec2(0, 0));
    // An item not laid out when it was selected had no button to change, so the look is set again
    // here.
    item->setSelected(idx == _selIndex);
    cell->addChild(item.get(), item->_zorder);
    return cell;
}

// Moves the highlight and stores the index, without running any script. Either index may be out of
// range, as the old one can be after a removal; that side is skipped.
void Tlv_Node::selectItem(int index) {
    const int count = static_cast<int>(_children.size());
    if (_selIndex >= 0 && _selIndex < count) _children[static_cast<size_t>(_selIndex)]->setSelected(false);
    _selIndex = index;
    if (index >= 0 && index < count) _children[static_cast<size_t>(index)]->setSelected(true);
}

// Acts on the selection: a list directly under a tab switches the tab's page; any other list runs
// the selected item's script at the next action step. That delay means the script starts after the
// table's touch handling has returned.
void Tlv_Node::afterItemSelected() {
    auto* tab = dynamic_cast<Tlv_Node*>(getParent());
    if (tab && tab->getType() == NODE_TYPE_TAB) {
        eng::RefPtr<Tlv_Node> hold(tab);
        tab->selectTabByIndex(_selIndex);
        return;
    }
    if (_selIndex < 0 || _selIndex >= static_cast<int>(_children.size())) return;
    const Tlv_Node* item = _children[static_cast<size_t>(_selIndex)].get();
    runScriptLater(item->_tlv, item->_tlvlen);
}

void Tlv_Node::cellTouched(eng::TableView*, eng::TableViewCell* cell) {
    eng::RefPtr<Tlv_Node> hold(this);
    const int index = static_cast<int>(cell->getIdx());
    // Touching the selected row again leaves the highlight alone but still acts on the selection,
    // unlike tableSelectByIndex, which ignores the same index.
    if (index != _selIndex) selectItem(index);
    afterItemSelected();
}

void Tlv_Node::tableSelectByIndex(int index) {
    if (index == _selIndex) return;
    eng::RefPtr<Tlv_Node> hold(this);
    selectItem(index);
    afterItemSelected();
}

// Appends items to the list and may replace the list's own script. The value is a count, that many
// items, then a script length and the script. Items read before a broken one are kept.
void Tlv_Node::addNewListItem(const char* value, int length) {
    eng::RefPtr<Tlv_Node> hold(this);
    VelmoraReader in(VELMORA_SRC, __LINE__, value, length < 0 ? 0 : length);
    int32_t count = 0;
    if (!in.read<">i">(&count)) {
        eng::log("addNewListItem: short value");
        return;
    }
    eng::log("addNewListItem=%ld", static_cast<long>(count));
    bool whole = true;
    for (int32_t i = 0; i < count; ++i) {
        Tlv_NodeInfo_T* info = getTlvNodeInfo(in.cursor(), static_cast<long>(in.remaining()));
        if (!info) {
            eng::log("addNewListItem: items end at %ld of %ld", static_cast<long>(i), static_cast<long>(count));
            whole = false;
            break;
        }
        const long size = 6 + info->length;
        if (Tlv_Node* item = createAt(info, _depth + 1)) {
            item->_parent = this;
            _children.emplace_back(item);
        }
        in.skip(size);
    }
    int32_t n = 0;
    // Behind a broken item list the script cannot be found.
    if (whole && in.read<">i">(&n)) {
        if (n < 0 || n > static_cast<long>(in.remaining())) {
            eng::log("addNewListItem: script of %ld bytes does not fit", static_cast<long>(n));
        } else if (char* script = trackedCopy(in.cursor(), n)) {
            replaceRun(_tlv, _tlvlen, script, n);
            eng::log("_tlvlen:%ld, _text=%s", static_cast<long>(n), script);
        }
    }
    if (eng::TableView* t = table()) {
        eng::RefPtr<eng::TableView> holdTable(t);
        // Keeps the rows in place while the content grows: reloadData changes the minimum offset,
        // and the offset moves by the same amount. From a minimum of -100 to -160, an offset of
        // -40 becomes -100, which is still 60 above the minimum.
        eng::Vec2 offset = t->getContentOffset();
        const float oldMin = t->minContainerOffset().y;
        t->reloadData();
        const float newMin = t->minContainerOffset().y;
        offset.y += newMin - oldMin;
        t->setContentOffset(offset, false);
    }
}

const char* Tlv_Node::getUserData(int32_t& length) const {
    // A list answers with its selected item's data, or with its own when nothing is selected. The
    // pointer stays owned by the node and ends with the next TAG_USERDATA update or the node
    // itself.
    const Tlv_Node* from = this;
    if (getType() == NODE_TYPE_LIST && _selIndex >= 0 && _selIndex < static_cast<int>(_children.size()))
        from = _children[static_cast<size_t>(_selIndex)].get();
    length = from->_userdata ? from->_userdatalen : 0;
    return from->_userdata;
}

// ---- tabs -------------------------------------------------------------------------------------

void Tlv_Node::layoutTab() {
    // Heads are laid out now, pages only when selected, so a page's on-show script waits for its
    // first showing. The copy is walked because a head's own script may change the tab.
    const NodeList heads = _tabHeads;
    for (size_t i = 0; i < heads.size(); ++i) {
        Tlv_Node* head = heads[i].get();
        head->layout();
        if (head->_parent != this || head->getParent()) continue;
        head->setAnchorPoint(head->_anchor);
        head->setPosition(head->_position);
        head->setVisible(head->_visible != 0);
        addChild(head, head->_zorder, kTagTabHeadBase + static_cast<int>(i));
    }
    for (const auto& page : NodeList(_tabPages)) {
        if (page->_parent != this || page->getParent()) continue;
        page->setAnchorPoint(page->_anchor);
        page->setPosition(page->_position);
        page->setVisible(page->_visible != 0);
        addChild(page.get(), page->_zorder);
    }
    selectTabByIndex(_tabSelIndex);
}

void Tlv_Node::selectTabByIndex(int index) {
    // Pages, not heads, set the valid range, so a default or leftover index outside it changes
    // nothing.
    if (index < 0 || index >= static_cast<int>(_tabPages.size())) return;
    eng::RefPtr<Tlv_Node> hold(this);
    // Both ways show one page and hide the rest. With button heads the head's script runs first
    // and the buttons are highlighted here; a head list does its own highlighting, and its items'
    // scripts are not run.
    if (_headsAreList) selectTabByList(index);
    else selectTabByButton(index);
    _tabSelIndex = index;
}

void Tlv_Node::selectTabByButton(int index) {
    if (index >= 0 && index < static_cast<int>(_tabHeads.size())) {
        Tlv_Node* head = _tabHeads[static_cast<size_t>(index)].get();
        if (head->_tlv && head->_tlvlen > 0) runScript(head, head->_tlv, head->_tlvlen);
    }
    // The script may have changed the tab: the lists are read again from here.
    const NodeList pages = _tabPages;
    const NodeList heads = _tabHeads;
    for (size_t j = 0; j < pages.size(); ++j) {
        Tlv_Node* head = j < heads.size() ? heads[j].get() : nullptr;
        const bool on = static_cast<int>(j) == index;
        // The page must be visible before layout, which builds nothing for a hidden node.
        pages[j]->setVisible(on);
        if (head) head->setSelected(on);
        if (on) pages[j]->layout();
    }
}

void Tlv_Node::selectTabByList(int index) {
    const NodeList pages = _tabPages;
    for (size_t j = 0; j < pages.size(); ++j) {
        const bool on = static_cast<int>(j) == index;
        pages[j]->setVisible(on);
        if (on) pages[j]->layout();
    }
}

// Finds a head's index in either arrangement: directly in the parent's _tabHeads, or as an item of
// the list that is the tab's first head. In the second case the tab is the grandparent. index is
// written only when the result is true.
bool Tlv_Node::isTabHead(int32_t& index) const {
    const Tlv_Node* p = _parent;
    if (!p) return false;
    for (size_t k = 0; k < p->_tabHeads.size(); ++k)
        if (p->_tabHeads[k].get() == this) {
            index = static_cast<int32_t>(k);
            return true;
        }
    const Tlv_Node* tab = p->_parent;
    if (p->getType() != NODE_TYPE_LIST || !tab || tab->getType() != NODE_TYPE_TAB || tab->_tabHeads.empty() ||
        tab->_tabHeads[0].get() != p)
        return false;
    for (size_t k = 0; k < p->_children.size(); ++k)
        if (p->_children[k].get() == this) {
            index = static_cast<int32_t>(k);
            return true;
        }
    return false;
}

bool Tlv_Node::isTabPage(int32_t& index) const {
    if (!_parent) return false;
    for (size_t k = 0; k < _parent->_tabPages.size(); ++k)
        if (_parent->_tabPages[k].get() == this) {
            index = static_cast<int32_t>(k);
            return true;
        }
    return false;
}

// ---- changes by id ------------------------------------------------------------------------------

void Tlv_Node::forEachItem(const char* nodes, int length, const char* logFormat, const ItemFn& fn) {
    // Shared walk for updates by id: a count, then that many node items. fn becomes the owner of
    // the record; both callers hand it to createAt.
    VelmoraReader in(VELMORA_SRC, __LINE__, nodes, length < 0 ? 0 : length);
    int32_t count = 0;
    if (!in.read<">i">(&count)) {
        eng::log("node items: short value");
        return;
    }
    eng::log(logFormat, static_cast<long>(count));
    for (int32_t i = 0; i < count; ++i) {
        Tlv_NodeInfo_T* info = getTlvNodeInfo(in.cursor(), static_cast<long>(in.remaining()));
        if (!info) {
            eng::log("node items end at %ld of %ld", static_cast<long>(i), static_cast<long>(count));
            return;
        }
        // The size is read before fn runs, because fn may free the record.
        const long size = 6 + info->length;
        fn(info);
        in.skip(size);
    }
}

// Swaps nodes for new ones with the same id. The parent's type decides how: lists and tabs keep
// the position in their lists, while other parents remove the old child and append the new one, so
// drawing order rests on its z-order and then on the order of adding. The root itself cannot be
// replaced, as no parent holds it.
void Tlv_Node::updateData(const char* nodes, int length) {
    eng::RefPtr<Tlv_Node> hold(this);
    forEachItem(nodes, length, "updatedata, count=%ld", [this](Tlv_NodeInfo_T* info) {
        eng::RefPtr<Tlv_Node> fresh(createAt(info, 1));
        if (!fresh) return;
        if (fresh->_id == 0) eng::log("updatedata: a replacement without an id");
        eng::RefPtr<Tlv_Node> old(getChildById(fresh->_id));
        if (!old || old.get() == this || !old->_parent) return;
        eng::RefPtr<Tlv_Node> parent(old->_parent);
        switch (parent->getType()) {
        case NODE_TYPE_LIST: parent->updateListItem(old.get(), fresh.get()); break;
        case NODE_TYPE_TAB: parent->updateTabItem(old.get(), fresh.get()); break;
        default:
            parent->removeChildNode(old.get());
            parent->addChildNode(fresh.get());
            break;
        }
    });
}

void Tlv_Node::updateTlvAttrList(const char* nodes, int length) {
    eng::RefPtr<Tlv_Node> hold(this);
    forEachItem(nodes, length, "updateTlvAttr, count=%ld", [this](Tlv_NodeInfo_T* info) {
        // Attributes carry no lengths: the id is known only once the item is read.
        const char* data = info->data;
        const int32_t n = info->length;
        eng::RefPtr<Tlv_Node> probe(createAt(info, 1));
        if (!probe) return;
        eng::RefPtr<Tlv_Node> target(getChildById(probe->_id));
        // The same bytes go to the target in Update mode, which changes the attributes present and
        // leaves the others; child lists among them are stepped over.
        if (target && target.get() != this) target->updateTlvAttrs(data, n);
    });
}

std::string Tlv_Node::getText() const {
    auto* edit = dynamic_cast<QNRichEdit*>(getChildByTag(kTagEdit));
    return edit ? edit->getText() : std::string();
}

// Lays out and places a child, then enters it in _children. Layout can run the child's on-show
// script, so both nodes are held and a child that gained a display parent meanwhile is not added
// twice.
void Tlv_Node::addChildNode(Tlv_Node* child) {
    if (!child) return;
    eng::RefPtr<Tlv_Node> hold(this), holdChild(child);
    child->setAnchorPoint(child->_anchor);
    child->setPosition(child->_position);
    child->setVisible(child->_visible != 0);
    child->layout();
    if (child->getParent()) return;  // its on-show script placed it already
    addChild(child, child->_zorder);
    child->_parent = this;
    _children.emplace_back(child);
}

// Takes the node out of whichever list holds it and off the display; a node in none of them is
// left alone. In a list, the selection then moves to the removed position, or to the new last
// item: removing index 2 of 3 selects index 1. Under a tab that selection can run scripts, so
// callers need holds of their own.
void Tlv_Node::removeChildNode(Tlv_Node* node) {
    if (!node) return;
    eng::RefPtr<Tlv_Node> hold(this), holdNode(node);
    int index = -1;
    auto take = [node](NodeList& list) -> int {
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].get() == node) {
                list.erase(list.begin() + static_cast<long>(k));
                return static_cast<int>(k);
            }
        return -1;
    };
    index = take(_children);
    if (index < 0 && take(_tabHeads) < 0 && take(_tabPages) < 0) return;
    node->_parent = nullptr;
    node->removeFromParentAndCleanup(true);
    if (getType() != NODE_TYPE_LIST) return;
    if (eng::TableView* t = table()) {
        eng::RefPtr<eng::TableView> holdTable(t);
        t->reloadData();
    }
    if (index < 0) return;
    const int count = static_cast<int>(_children.size());
    if (index >= count) index = count - 1;
    if (index >= 0) tableSelectByIndex(index);
}

void Tlv_Node::updateListItem(Tlv_Node* oldNode, Tlv_Node* newNode) {
    eng::RefPtr<Tlv_Node> hold(this), holdOld(oldNode), holdNew(newNode);
    // The new node takes over the slot before the old one leaves the display, so scripts run by
    // its layout find it by id. If the old item sat in a cell, the new one goes into that cell;
    // otherwise cellAtIndex lays it out when its row is next built.
    for (auto& slot : _children) {
        if (slot.get() != oldNode) continue;
        newNode->_parent = this;
        slot = newNode;
        oldNode->_parent = nullptr;
        eng::RefPtr<eng::Node> cell(oldNode->getParent());
        oldNode->removeFromParentAndCleanup(true);
        if (cell) {
            newNode->layout();
            if (!newNode->getParent()) cell->addChild(newNode, 0);
        }
        // Leaves the loop at once: a script run by layout may have changed _children, and the
        // iterator could be stale.
        return;
    }
}

void Tlv_Node::updateTabItem(Tlv_Node* oldNode, Tlv_Node* newNode) {
    eng::RefPtr<Tlv_Node> hold(this), holdOld(oldNode), holdNew(newNode);
    // A replaced page is laid out now only if its tab is the selected one; otherwise it stays
    // hidden until selectTabByIndex shows it.
    for (size_t i = 0; i < _tabPages.size(); ++i) {
        if (_tabPages[i].get() != oldNode) continue;
        newNode->_parent = this;
        _tabPages[i] = newNode;
        newNode->setAnchorPoint(newNode->_anchor);
        newNode->setPosition(newNode->_position);
        if (static_cast<int>(i) == _tabSelIndex) {
            newNode->setVisible(newNode->_visible != 0);
            newNode->layout();
        } else {
            newNode->setVisible(false);
        }
        if (!newNode->getParent()) addChild(newNode, newNode->_zorder);
        oldNode->_parent = nullptr;
        oldNode->removeFromParentAndCleanup(true);
        return;
    }
    for (size_t j = 0; j < _tabHeads.size(); ++j) {
        if (_tabHeads[j].get() != oldNode) continue;
        newNode->_parent = this;
        _tabHeads[j] = newNode;
        oldNode->_parent = nullptr;
        oldNode->removeFromParentAndCleanup(true);
        newNode->layout();
        newNode->setAnchorPoint(newNode->_anchor);
        newNode->setPosition(newNode->_position);
        // The tag must carry the index again, or a press on the new head would select the wrong
        // page.
        if (!newNode->getParent()) addChild(newNode, newNode->_zorder, kTagTabHeadBase + static_cast<int>(j));
        if (static_cast<int>(j) == _tabSelIndex) newNode->setSelected(true);
        return;
    }
}

// Deletes a node by id. A tab head takes the page with the same index along; a page alone, the
// root and an unknown id are refused.
void Tlv_Node::deleteById(Tlv_Node* root, int id) {
    if (!root) return;
    eng::RefPtr<Tlv_Node> holdRoot(root);
    eng::RefPtr<Tlv_Node> node(root->getChildById(id));
    int32_t at = -1;
    // A page goes only with its head.
    if (!node || node.get() == root || node->isTabPage(at) || !node->_parent) return;
    eng::RefPtr<Tlv_Node> parent(node->_parent);
    int32_t headIndex = -1;
    const bool head = node->isTabHead(headIndex);
    eng::RefPtr<Tlv_Node> tab;
    if (head) tab = parent->getType() == NODE_TYPE_TAB ? parent.get() : parent->_parent;
    // Scripts run by the removal may change the tree: everything is held until done.
    parent->removeChildNode(node.get());
    if (!head || !tab) return;
    if (headIndex >= 0 && headIndex < static_cast<int32_t>(tab->_tabPages.size())) {
        eng::RefPtr<Tlv_Node> page(tab->_tabPages[static_cast<size_t>(headIndex)]);
        tab->removeChildNode(page.get());
    }
    // Heads behind the removed one moved down a place: with tags for 0, 1 and 2 and head 1 gone,
    // the last needs the tag for 1, which onClickBtn turns into the page index.
    for (size_t k = 0; k < tab->_tabHeads.size(); ++k)
        if (tab->_tabHeads[k]->getParent() == tab.get()) tab->_tabHeads[k]->setTag(kTagTabHeadBase + static_cast<int>(k));
    // Heads left: the buttons, or the items of the head list.
    const size_t left = parent.get() == tab.get() ? tab->_tabHeads.size() : parent->_children.size();
    // The cast turns a negative index into a very large one, so it is corrected too. With 2 heads
    // left, a selected index of 2 becomes 1; with none left it becomes -1 and nothing is selected.
    if (static_cast<uint32_t>(tab->_tabSelIndex) >= left) tab->_tabSelIndex = static_cast<int32_t>(left) - 1;
    if (tab->_tabSelIndex >= 0) tab->selectTabByIndex(tab->_tabSelIndex);
}
