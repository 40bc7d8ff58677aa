/*
 * Lists the servers in a two-column table and connects to the one the player picks. A touch or the
 * confirm button leads through the same checks to a connection attempt, whose progress comes back
 * through the network delegate callback. Once connected, that callback asks for the role list of
 * the server the attempt was made for. The highlighted index and the connecting index are separate
 * state, and both are checked against the list before use. Leaving the stage frees the list and
 * ends the delegate registration.
 */
#include "Scene/ServerListSceneLayer.h"

#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "Net/ServerListInfo.h"
#include "Net/velmora_login.h"
#include "Scene/ServerItem.h"
#include "Tlv/Tlv_exitGame.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNTableView.h"
#include "gui/RichText.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/TableViewCell.h"

namespace {
// Passes null through after logging it, so a caller can create, place and test a node in one
// condition.
template <class T>
T* placed(T* node, const char* what, eng::Vec2 at) {
    if (!node) {
        eng::log("server list: %s is missing, left out", what);
        return nullptr;
    }
    node->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    node->setPosition(at);
    return node;
}

QNButton* button(const char* image, const char* caption, eng::Vec2 at, QNButton::Callback press) {
    int len = 0;
    char* markup = RichText::wrapFontStyle(caption, static_cast<int>(std::strlen(caption)), FontStyle::BUTTON, &len);
    // If wrapping the caption fails, the plain caption is used with a length of 0. The wrapped
    // text is a heap buffer this function must free once the button has been made.
    QNButton* b = QNButton::createWithScale9(image, markup ? markup : caption, markup ? len : 0,
                                             eng::Size(150, 50), std::move(press), nullptr);
    std::free(markup);
    return placed(b, image, at);
}
} // namespace

ServerListSceneLayer::ServerListSceneLayer(ServerListInfo* list) : serverList(list) { VELMORA_ADD_CLASS_ADDR(this); }

// Only what the exit step has not freed is left here.
ServerListSceneLayer::~ServerListSceneLayer() {
    // Repeated from onExit() for a layer destroyed without ever entering the stage; NetManager
    // must not keep a delegate that no longer exists.
    NetManager::g_delDelegate(*this);
    velmora_freeServerList(serverList);
}

eng::Scene* ServerListSceneLayer::scene(ServerListInfo* list) {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new ServerListSceneLayer(nullptr);  // autoreleased by its base
    // Set before build(), whose reloadData() asks this layer for the number of cells. If init()
    // fails the layer still joins the scene and still frees the list.
    layer->setServerListData(list);
    if (layer->init()) layer->build();
    s->addChild(layer, 0, kTag);
    return s;
}

bool ServerListSceneLayer::build() {
    eng::Vec2 c = VisibleRect::center();
    float cx = c.x, cy = c.y;
    if (auto* bg = placed(eng::Sprite::create("gameui/face.png"), "gameui/face.png", c)) addChild(bg);
    if (auto* frame = placed(eng::Scale9Sprite::create("gui/frame_1.png"), "gui/frame_1.png", c)) {
        frame->setContentSize(eng::Size(710, 426));
        addChild(frame);
    }
    if (auto* bar = placed(eng::Scale9Sprite::create("gui/title_blue.png"), "gui/title_blue.png",
                           eng::Vec2(cx, cy + 213))) {
        // Only the width is stretched; the bar keeps its picture's own height.
        bar->setContentSize(eng::Size(760, bar->getContentSize().height));
        addChild(bar);
    }
    if (auto* title = placed(QNLableTTF::create("服务器选择", FontStyle::FONT_HEI, 20), "the title",
                             eng::Vec2(cx, cy + 213)))
        addChild(title);
    table = QNTableView::create(this, eng::Size(kTableWidth, kTableHeight));
    if (table) {
        table->setDelegate(this);
        // Two columns of 335 fill the table width of 670, and 360 / 72 shows five rows, so ten
        // servers are visible without scrolling.
        table->setColCount(2);
        table->setDirection(eng::ScrollView::Direction::Vertical);
        table->setFillOrder(eng::TableView::FillOrder::TopDown);
        table->setPosition(eng::Vec2(cx - kTableWidth / 2, cy - kTableHeight / 2));
        addChild(table);
        // Loaded last, after the delegate, column count and fill order that shape the grid are in
        // place.
        table->reloadData();
    }
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu);
    if (QNButton* back = button("gui/nbtn_blue.png", "返回", eng::Vec2(cx - 255, cy - 163),
                                [this](eng::Ref*) { onClickBack(); }))
        menu->addChild(back);
    if (QNButton* ok = button("gui/nbtn_yellow.png", "确定", eng::Vec2(cx + 255, cy - 163),
                              [this](eng::Ref*) { onClickOk(); }))
        menu->addChild(ok);
    return true;
}

// The one bound for list indices in this class. It is 0 for a missing list or array, a negative
// count, and after onExit().
long ServerListSceneLayer::numberOfCells(eng::TableView*) {
    return serverList && serverList->entries && serverList->count > 0 ? serverList->count : 0;
}

eng::Size ServerListSceneLayer::cellSize(eng::TableView*) { return eng::Size(kCellWidth, kCellHeight); }

eng::TableViewCell* ServerListSceneLayer::cellAtIndex(eng::TableView* t, long idx) {
    if (idx < 0 || idx >= numberOfCells(t)) return nullptr;
    ServerInfo* info = &serverList->entries[idx];
    // A recycled cell already carries its ServerItem, so one is made only for a new cell. If that
    // fails the cell is still returned, just without content.
    eng::TableViewCell* cell = t->dequeueCell();
    if (!cell) {
        cell = eng::TableViewCell::create();
        if (ServerItem* item = ServerItem::create(info)) {
            item->setPosition(eng::Vec2(kCellWidth / 2, kCellHeight / 2));
            cell->addChild(item, 0, kItemTag);
        }
    }
    if (auto* item = dynamic_cast<ServerItem*>(cell->getChildByTag(kItemTag))) {
        item->updateData(info);
        // Set on each use, because a recycled cell keeps the highlight of the row it showed
        // before.
        item->setSelected(idx == selected);
    }
    return cell;
}

void ServerListSceneLayer::cellTouched(eng::TableView*, eng::TableViewCell* cell) {
    eng::log("row touched: %ld", cell->getIdx());
    if (!serverList) return;
    // The index is read before reloadData(), which may recycle the touched cell. The reload moves
    // the highlight, and the touch then connects at once without waiting for the confirm button.
    selected = static_cast<int>(cell->getIdx());
    if (table) table->reloadData();
    onClickOk();
}

void ServerListSceneLayer::onClickOk() {
    if (!serverList || selected < 0 || selected >= numberOfCells(table)) return;
    connectServer(selected);
}

void ServerListSceneLayer::onClickBack() { Tlv_exitGame::exit(); }

bool ServerListSceneLayer::connectServer(int index) {
    if (!serverList || index < 0 || index >= numberOfCells(table)) return false;
    const ServerInfo& e = serverList->entries[index];
    // An entry without an address or with a negative netStat cannot be entered; its own message
    // explains why, if it has one.
    if (!e.ip || e.netStat < 0) {
        // A missing text counts as empty: nothing is shown.
        if (e.msg) Tlv_msgbox::show(e.msg);
        return false;
    }
    // Ports 1 to 65535 are accepted, so 0 and 65536 are both refused here, before anything reaches
    // the network layer.
    if (std::strlen(e.ip) > kMaxIpLength || e.port < 1 || e.port > 65535) {
        eng::log("server %d has no usable address (port %d), not connected", e.id, e.port);
        Tlv_msgbox::show("服务器地址无效，无法连接。");
        return false;
    }
    // Kept apart from selected: if server 3 is connecting and the player touches a closed server
    // 5, selected becomes 5 but chosen stays 3, and the role list is still requested for 3.
    chosen = index;
    NetManager::g_connect(e.ip, e.port);
    NetManager::g_setDelegate(*this);
    return true;
}

void ServerListSceneLayer::onStateChange(NetManager::NETSTATE state) {
    switch (state) {
    case NetManager::NETSTATE_CONNECTING:
        // Closes an earlier wait box first, so repeated attempts do not pile them up.
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_waitMsgbox::show("正在连接服务器...", 100);
        eng::log("正在连接...");
        break;
    case NetManager::NETSTATE_CONNECTED:
        eng::log("服务器连接成功");
        // The list may have gone or changed since the attempt began, so the index is checked
        // again. An empty account sends nothing; getAccount() must not return null, as its first
        // character is read.
        if (serverList && chosen >= 0 && chosen < numberOfCells(table) && *GlobalData::getAccount())
            velmora_send_1_3(GlobalData::getAccount(), serverList->entries[chosen].id);
        break;
    case NetManager::NETSTATE_CONNECT_FAILED:
    case NetManager::NETSTATE_HOST_NOT_FOUND:
    case NetManager::NETSTATE_SOCKET_FAILED:
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_toast::show("服务器连接失败!");
        eng::log("连接失败，net state:%d", static_cast<int>(state));
        break;
    default:
        break;
    }
}

// The list goes with the screen, and is forgotten so that nothing frees it twice.
void ServerListSceneLayer::onExit() {
    CommonLayer::onExit();
    velmora_freeServerList(serverList);
    serverList = nullptr;
    NetManager::g_delDelegate(*this);
}
