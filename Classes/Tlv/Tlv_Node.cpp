#include "Tlv/Tlv_Node.h"

#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"

Tlv_Node* g_rootnode = nullptr;

void velmora_setRootNode(Tlv_Node* node) {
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

// A node kept elsewhere may outlive this list's owner: it must not point back at it.
void releaseAll(std::vector<Tlv_Node*>& list) {
    for (Tlv_Node* n : list) {
        n->_parent = nullptr;
        n->release();
    }
    list.clear();
}

void freeNames(std::vector<char*>& names) {
    for (char* n : names) VELMORA_FREE(n);
    names.clear();
}
} // namespace

Tlv_NodeInfo_T* Tlv_Node::getTlvNodeInfo(const char* bytes, long length) {
    if (!bytes || length < kItemHeader) return nullptr;
    uint16_t type = 0;
    int32_t len = 0;
    if (VELMORA_UNPACK(bytes, kItemHeader, ">Hi", &type, &len) != kItemHeader) return nullptr;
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

Tlv_Node* Tlv_Node::createAt(Tlv_NodeInfo_T* info, int depth) {
    if (!info) return nullptr;
    auto* node = new Tlv_Node;
    node->autorelease();
    node->_info = info;
    node->_depth = depth;
    node->parseLayout();
    if (node->_swallowTouch) node->registerSwallowingListener();
    return node;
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

long Tlv_Node::readChildItems(int tag, const char* p, long remaining, Mode mode) {
    VelmoraReader in(VELMORA_SRC, __LINE__, p, remaining);
    int32_t count = 0;
    if (!in.read<">i">(&count)) return -1;
    eng::log(tag == TAG_TAB_PAGES ? "TAG_TAB_PAGES, childnum=%ld" : "childnum=%ld", static_cast<long>(count));
    const bool create = mode == Mode::Create;
    std::vector<Tlv_Node*>* target = tag == TAG_TAB_HEADS ? &_tabHeads : tag == TAG_TAB_PAGES ? &_tabPages : &_children;
    if (create) {
        releaseAll(*target);
        if (tag == TAG_TAB_HEADS) _headsAreList = false;
    }
    for (int32_t i = 0; i < count; ++i) {
        Tlv_NodeInfo_T* info = getTlvNodeInfo(in.cursor(), static_cast<long>(in.remaining()));
        if (!info) {
            // The item cannot be trusted, nor anything behind it in this run.
            eng::log("node %d: child list ends at item %d of %ld", _id, i, static_cast<long>(count));
            in.skip(static_cast<long>(in.remaining()));
            break;
        }
        long itemSize = kItemHeader + info->length;
        if (!create) {
            VELMORA_FREE(info);
        } else if (_depth >= kMaxDepth) {
            eng::log("node %d: tree deeper than %d levels, the rest is not read", _id, kMaxDepth);
            VELMORA_FREE(info);
            in.skip(static_cast<long>(in.remaining()));
            break;
        } else {
            uint16_t type = info->type;
            Tlv_Node* child = createAt(info, _depth + 1);
            child->_parent = this;
            child->retain();
            target->push_back(child);
            if (tag == TAG_TAB_HEADS && type == NODE_TYPE_LIST) _headsAreList = true;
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

Tlv_Node* Tlv_Node::getChildById(int id) {
    if (_id == id) return this;
    for (auto* list : {&_children, &_tabHeads, &_tabPages})
        for (Tlv_Node* n : *list)
            if (Tlv_Node* hit = n->getChildById(id)) return hit;
    return nullptr;
}

long Tlv_Node::numberOfCells(eng::TableView*) { return static_cast<long>(_children.size()); }

eng::Size Tlv_Node::cellSize(eng::TableView*) {
    return eng::Size(static_cast<float>(_listGridW), static_cast<float>(_listGridH));
}

eng::TableViewCell* Tlv_Node::cellAtIndex(eng::TableView*, long) { return nullptr; }

void Tlv_Node::cellTouched(eng::TableView*, eng::TableViewCell*) {}
