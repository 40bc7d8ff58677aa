#pragma once
// A node of a server-described panel: the attributes of one node item and its subtree.
//
// Node item, big-endian: u16 type, s32 length, then `length` bytes of attributes, each a
// u16 tag and a value whose layout the tag fixes (attributes carry no length of their own).
// Child items stand inside the attribute run of their parent. Widgets are built later by the
// layout; a node only holds what the server said.
#include <cstdint>
#include <string>
#include <vector>

#include "eng/Geometry.h"
#include "eng/Node.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

namespace eng {
class Touch;
}

// The header of one node item (tracked allocation). data points into the caller's buffer
// and is read only while the node is created or updated.
struct Tlv_NodeInfo_T {
    uint16_t type;
    int32_t length;
    const char* data;
};

enum {
    NODE_TYPE_PANEL = 1,
    NODE_TYPE_BUTTON = 2,
    NODE_TYPE_LIST = 3,
    NODE_TYPE_PLAIN_PANEL = 4,
    NODE_TYPE_EDIT = 5,
    NODE_TYPE_ANIMATION = 6,
    NODE_TYPE_TAB = 7,
    NODE_TYPE_PROGRESS_BAR = 8,
};

enum {
    TAG_ID = 1,
    TAG_SIZE = 2,
    TAG_ZORDER = 3,
    TAG_POSITION = 4,
    TAG_BGIMG = 5,
    TAG_LABEL = 6,
    TAG_RICHTEXT = 7,
    TAG_CHILDREN = 8,
    TAG_TLV = 9,
    TAG_VISIBLE = 10,
    TAG_ANIMATION = 11,
    TAG_LIST_ITEMS = 12,
    TAG_LIST_GRID = 13,
    TAG_LIST_GRID_IMG = 14,
    TAG_ANCHOR = 15,
    TAG_BGSELIMG = 16,
    TAG_TAB_HEADS = 17,
    TAG_TAB_PAGES = 18,
    TAG_TAB_SELECTED_INDEX = 19,
    TAG_INPUT_LIMIT = 20,
    TAG_USERDATA = 21,
    TAG_IMG_COLOR = 22,
    TAG_SWALLOWTOUCH = 23,
    TAG_ENABLE = 24,
    TAG_PROCESSVALUE = 25,
    TAG_ONSHOW_TLV = 26,
};

class Tlv_Node : public eng::Node, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    // Deeper items are not made: a hostile tree cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // A new header for the item at bytes, or null when fewer than 6 bytes remain or the
    // declared length is negative or runs past them.
    static Tlv_NodeInfo_T* getTlvNodeInfo(const char* bytes, long length);
    // The node with all its attributes and children, autoreleased; it owns info from now on
    // (also when null is returned). Null for a null info.
    static Tlv_Node* create(Tlv_NodeInfo_T* info);

    ~Tlv_Node() override;

    // The attribute loop of creation over _info.
    void parseLayout();
    // One attribute read into this new node; the bytes consumed, or -1 when the attribute is
    // truncated or carries a bad length (what was applied stays).
    int parseTlvData(const char* p, long remaining);
    // One attribute applied to this existing node; the bytes consumed, or -1 as above.
    int updateTlvAttr(const char* p, long remaining);
    // Applies every attribute of a run to this node, stopping at the first bad one.
    void updateTlvAttrs(const char* p, long remaining);

    // Depth first: this node, each child's subtree in order, then tab heads, then tab pages.
    Tlv_Node* getChildById(int id);

    uint16_t getType() const { return _info ? _info->type : 0; }

    // Table data source and delegate of the node's own list (filled by the list layout).
    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    // Touch handlers of the node's one-by-one listener.
    virtual bool onTouchBegan(eng::Touch* touch);
    virtual void onTouchMoved(eng::Touch* touch) {}
    virtual void onTouchEnded(eng::Touch* touch) {}
    virtual void onTouchCancelled(eng::Touch* touch) {}

    Tlv_NodeInfo_T* _info = nullptr;
    int32_t _id = 0;
    int32_t _width = 0, _height = 0;
    int16_t _zorder = 0;
    eng::Vec2 _position{0, 0};
    eng::Vec2 _anchor{0, 0};
    std::string _bgimg;
    int8_t _bgScale9 = 0;
    std::string _bgSelImg;
    int8_t _bgSelScale9 = 0;
    char* _text = nullptr;
    int32_t _textlen = 0;
    char* _richText = nullptr;
    int32_t _richTextLen = 0;
    char* _tlv = nullptr;
    int32_t _tlvlen = 0;
    char* _onShowTlv = nullptr;
    int32_t _onShowTlvLen = 0;
    int8_t _visible = 1;
    int32_t _listGridW = 0, _listGridH = 0;
    std::string _listGridImg;
    int8_t _listGridImgScale9 = 0;
    int32_t _selIndex = 0;
    Tlv_Node* _parent = nullptr;  // not retained
    std::string _aniName, _aniActionName;
    int8_t _aniLoop = -1;
    std::vector<char*> _bindNames;  // tracked, owned
    eng::Color3B _bindColor{0, 0, 0};
    std::vector<Tlv_Node*> _children;  // retained
    std::vector<Tlv_Node*> _tabHeads;  // retained
    std::vector<Tlv_Node*> _tabPages;  // retained
    int32_t _tabSelIndex = 0;
    bool _headsAreList = false;
    int32_t _inputlimit = 200;
    int32_t _userdatalen = 0;
    char* _userdata = nullptr;
    eng::Color3B _imgColor{255, 255, 255};
    bool _laidOut = false;
    bool _swallowTouch = false;
    bool _enable = true;
    int32_t _percent = 0;

private:
    enum class Mode { Create, Update };
    Tlv_Node() = default;
    static Tlv_Node* createAt(Tlv_NodeInfo_T* info, int depth);
    int readAttribute(const char* p, long remaining, Mode mode);
    void readAttributes(const char* p, long remaining, Mode mode);
    // Tags 8, 12, 17, 18: the bytes of the attribute's value consumed.
    long readChildItems(int tag, const char* p, long remaining, Mode mode);
    void registerSwallowingListener();

    int _depth = 1;
};

// The status display's tree (window 1091), retained; null when none was received.
extern Tlv_Node* g_rootnode;
// Retains node (may be null) as g_rootnode and releases the previous tree.
void velmora_setRootNode(Tlv_Node* node);
