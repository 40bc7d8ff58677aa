#pragma once
// A node of a server-described panel: the attributes of one node item and its subtree.
//
// Node item, big-endian: u16 type, s32 length, then `length` bytes of attributes, each a
// u16 tag and a value whose layout the tag fixes (attributes carry no length of their own).
// Child items stand inside the attribute run of their parent. Widgets are built later by the
// layout; a node only holds what the server said.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eng/Geometry.h"
#include "eng/Node.h"
#include "eng/Ref.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

namespace eng {
class TableView;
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
    using NodeList = std::vector<eng::RefPtr<Tlv_Node>>;

    // Deeper items are not made: a hostile tree cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;
    // Widgets among the node's children, by tag.
    static constexpr int kTagEdit = 100, kTagMenu = 101, kTagButton = 102, kTagTable = 103, kTagBackground = 104,
                         kTagLabel = 105, kTagProgressBar = 106;
    // Tab heads among a tab control's children: 200 + their index.
    static constexpr int kTagTabHeadBase = 200;

    // A new header for the item at bytes, or null when fewer than 6 bytes remain or the
    // declared length is negative or runs past them.
    static Tlv_NodeInfo_T* getTlvNodeInfo(const char* bytes, long length);
    // The node with all its attributes and children, autoreleased; it owns info from now on
    // (also when null is returned). Null for a null info, or when the node cannot be set up.
    static Tlv_Node* create(Tlv_NodeInfo_T* info);

    ~Tlv_Node() override;

    // The attribute loop of creation over _info.
    void parseLayout();
    // One attribute read into this new node; the bytes consumed, or -1 when the attribute is
    // truncated or carries a bad length (what was applied stays).
    int parseTlvData(const char* p, long remaining);
    // One attribute applied to this existing node; the bytes consumed, or -1 as above. On a
    // laid-out node some attributes change its widgets at once (label, background, percent).
    int updateTlvAttr(const char* p, long remaining);
    // Applies every attribute of a run to this node, stopping at the first bad one.
    void updateTlvAttrs(const char* p, long remaining);

    // Depth first: this node, each child's subtree in order, then tab heads, then tab pages.
    Tlv_Node* getChildById(int id);

    // ---- layout by type --------------------------------------------------------------------
    // Builds the widgets once; a node hidden at that moment waits for a later call. Then the
    // on-show script runs, once.
    void layout();
    // Replaces the background (tag 104); an empty or refused name does nothing.
    void setBgImg(const std::string& name, int8_t scale9);
    void setSelected(bool selected);
    // A press of the node's button: a tab head selects its tab, any other runs its script.
    void onClickBtn(eng::Ref* sender);

    // ---- lists and tabs -------------------------------------------------------------------
    // Selects a list item as a touch would, unless it is selected already.
    void tableSelectByIndex(int index);
    // Script item 33: i32 count, count node items, i32 n, n bytes of the list's new script.
    void addNewListItem(const char* value, int length);
    // The user data of a list's selected item (the list's own without one there), or of
    // the node itself; null with length 0 when there is none.
    const char* getUserData(int32_t& length) const;
    void selectTabByIndex(int index);
    // Whether this node is a tab head (a button head, or an item of the head list) and at
    // which index; whether it is a tab page.
    bool isTabHead(int32_t& index) const;
    bool isTabPage(int32_t& index) const;

    // ---- changes by id (on a root) ----------------------------------------------------------
    // Item 25: i32 count, then count node items that replace the nodes of their ids.
    void updateData(const char* nodes, int length);
    // Item 35: i32 count, then count node items whose attributes are applied to the nodes
    // of their ids.
    void updateTlvAttrList(const char* nodes, int length);
    // The text of an edit node's box; empty when there is none.
    std::string getText() const;
    void addChildNode(Tlv_Node* child);
    void removeChildNode(Tlv_Node* node);
    void updateListItem(Tlv_Node* oldNode, Tlv_Node* newNode);
    void updateTabItem(Tlv_Node* oldNode, Tlv_Node* newNode);
    // Item 36 for one id in root's subtree: the node leaves its parent; a tab head takes
    // its page with it and the tab selects again. The root and tab pages stay.
    static void deleteById(Tlv_Node* root, int id);
    // Node items of a change: i32 count, then count items, each read whole within the bytes
    // (a broken one ends the list). fn owns each header.
    using ItemFn = std::function<void(Tlv_NodeInfo_T* info)>;
    static void forEachItem(const char* nodes, int length, const char* logFormat, const ItemFn& fn);

    // ---- what the server said -------------------------------------------------------------
    uint16_t getType() const { return _info ? _info->type : 0; }
    int32_t getId() const { return _id; }
    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    int16_t getZorder() const { return _zorder; }
    eng::Vec2 getTlvPosition() const { return _position; }
    eng::Vec2 getTlvAnchor() const { return _anchor; }
    const std::string& getBgImg() const { return _bgimg; }
    int8_t getBgScale9() const { return _bgScale9; }
    const std::string& getBgSelImg() const { return _bgSelImg; }
    int8_t getBgSelScale9() const { return _bgSelScale9; }
    const char* getLabel() const { return _text; }
    int32_t getLabelLen() const { return _textlen; }
    const char* getRichText() const { return _richText; }
    int32_t getRichTextLen() const { return _richTextLen; }
    const char* getTlv() const { return _tlv; }
    int32_t getTlvLen() const { return _tlvlen; }
    const char* getOnShowTlv() const { return _onShowTlv; }
    int32_t getOnShowTlvLen() const { return _onShowTlvLen; }
    int8_t getVisibleFlag() const { return _visible; }
    int32_t getListGridW() const { return _listGridW; }
    int32_t getListGridH() const { return _listGridH; }
    const std::string& getListGridImg() const { return _listGridImg; }
    int32_t getSelIndex() const { return _selIndex; }
    Tlv_Node* getTlvParent() const { return _parent; }
    const std::string& getAniName() const { return _aniName; }
    const std::string& getAniActionName() const { return _aniActionName; }
    int8_t getAniLoop() const { return _aniLoop; }
    const std::vector<char*>& getBindNames() const { return _bindNames; }
    eng::Color3B getBindColor() const { return _bindColor; }
    const NodeList& getTlvChildren() const { return _children; }
    const NodeList& getTabHeads() const { return _tabHeads; }
    const NodeList& getTabPages() const { return _tabPages; }
    int32_t getTabSelIndex() const { return _tabSelIndex; }
    bool getHeadsAreList() const { return _headsAreList; }
    int32_t getInputLimit() const { return _inputlimit; }
    int32_t getUserDataLen() const { return _userdatalen; }
    eng::Color3B getImgColor() const { return _imgColor; }
    bool isLaidOut() const { return _laidOut; }
    bool isSwallowTouch() const { return _swallowTouch; }
    bool isEnable() const { return _enable; }
    int32_t getPercent() const { return _percent; }

    // Table data source and delegate of the node's own list.
    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    // Touch handlers of the node's one-by-one listener.
    virtual bool onTouchBegan(eng::Touch* touch);
    virtual void onTouchMoved(eng::Touch* touch) {}
    virtual void onTouchEnded(eng::Touch* touch) {}
    virtual void onTouchCancelled(eng::Touch* touch) {}

private:
    enum class Mode { Create, Update };
    Tlv_Node() = default;
    static Tlv_Node* createAt(Tlv_NodeInfo_T* info, int depth);
    int readAttribute(const char* p, long remaining, Mode mode);
    void readAttributes(const char* p, long remaining, Mode mode);
    // Tags 8, 12, 17, 18: the bytes of the attribute's value consumed.
    long readChildItems(int tag, const char* p, long remaining, Mode mode);
    void registerSwallowingListener();
    static void releaseAll(NodeList& list);

    void layoutNode();
    void layoutButton();
    void layoutList();
    void layoutEdit();
    void layoutAnimation();
    void layoutTab();
    void layoutProgressBar();
    void addLabel();
    void labelChanged();
    void bgImgChanged();
    void percentChanged();
    void selectTabByButton(int index);
    void selectTabByList(int index);
    void selectItem(int index);
    void afterItemSelected();
    void placeAsChild(Tlv_Node* child);
    eng::TableView* table() const;
    static void runScript(Tlv_Node* holder, const char* script, int32_t length);
    void runScriptLater(const char* script, int32_t length);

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
    Tlv_Node* _parent = nullptr;  // not retained: a child never keeps its parent alive
    std::string _aniName, _aniActionName;
    int8_t _aniLoop = -1;
    std::vector<char*> _bindNames;  // tracked, owned
    eng::Color3B _bindColor{0, 0, 0};
    NodeList _children;
    NodeList _tabHeads;
    NodeList _tabPages;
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

    int _depth = 1;
};

// The status display's tree (window 1091), retained; null when none was received.
extern Tlv_Node* g_rootnode;
// Retains node (may be null) as g_rootnode and releases the previous tree.
void velmora_setRootNode(Tlv_Node* node);
