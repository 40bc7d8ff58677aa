// The inventory, its popup and actions, the shop and the gang panels driven by sequences of
// their messages through the dispatcher, with the panels opened by their openers, and
// between the messages one frame, a tap at a point of the input, and OK pressed on the
// message box and input window on screen with typed text of the input (the listing's price
// and count parser among them). Every request the client sends must be well formed for its
// code, and nothing tracked may be left once the world is taken down.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/GlobalData.h"
#include "FuzzSupport.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Net/velmora_shop.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GangLayer.h"
#include "Scene/GangListLayer.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Scene/PackageLayer.h"
#include "Scene/StoreLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/IMEDispatcher.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/TextField.h"

namespace {
constexpr unsigned short kCodes[] = {0x1402, 0x143E, 0x1C45, 0x1C08, 0x1C0A, 0x1E04, 0x1E18};

// What the panels may send: the code and the frame length (after the 4-byte count) of a
// fixed request, or the least length of one that carries a text.
struct Request {
    unsigned code;
    int length;
    bool text;
};
constexpr Request kRequests[] = {
    {0x140B, 12, false}, {0x143F, 12, false}, {0x1B1F, 14, true},  {0x143B, 20, false}, {0x1817, 12, false},
    {0x220D, 32, false}, {0x1443, 16, false}, {0x1C44, 8, false},  {0x1C07, 16, false}, {0x1C09, 28, false},
    {0x1C13, 28, false}, {0x1C21, 28, false}, {0x1C25, 28, false}, {0x1E05, 10, true},
};

// Every frame the client hands to the connection is logged with its code and length.
void checkSent(std::string_view line) {
    unsigned code = 0;
    int len = 0;
    const std::string l(line);
    if (std::sscanf(l.c_str(), "send data... code:0x%X len:%d", &code, &len) != 2) return;
    for (const Request& r : kRequests) {
        if (r.code != code) continue;
        if (r.text ? len < r.length : len != r.length) std::abort();
        return;
    }
    // Other requests (the map world's) are not the panels' to check.
}

GameScene* buildWorld() {
    GlobalData::setCurLine(2);
    auto* me = new VelmoraRole();
    me->roleId = 1;
    me->isMainRole = 1;
    GlobalData::setMainRole(me);
    GameScene* scene = GameScene::create();
    scene->retain();
    scene->getMapLayer()->initWithParam(12, 1, 0, 0, nullptr, 0, 0, nullptr);
    scene->getRoleLayer()->setMe(me);
    eng::Director::getInstance()->runWithScene(scene->getScene());
    eng::headless::step();
    return scene;
}

void open(uint8_t use) {
    switch (use % 8) {
    case 0: Tlv_runLocalFunc(0x10002, 0, 0, 0, 0, 0); break;
    case 1: Tlv_runLocalFunc(0x1000C, 0, 0, 0, 0, 0); break;
    case 2: Tlv_runLocalFunc(0x1000A, 0, use, -use, 0, 0); break;
    case 7: Tlv_runLocalFunc(0x10004, 0, 0, 0, 0, 0); break;
    default: {
        PackageLayer* p = PackageLayer::create(static_cast<PackageLayer::PackageType>(use % 8));
        if (eng::Scene* s = eng::Director::getInstance()->getRunningScene()) s->addChild(p, 0);
    }
    }
}

eng::Node* named(eng::Node* root, const char* name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* f = named(c, name)) return f;
    return nullptr;
}

void tapMiddle(eng::Node* n) {
    if (!n) return;
    eng::headless::tap(n->convertToWorldSpace(eng::Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2)));
}

// OK on the newest input window (after typing the text) or on the message box.
void answer(const std::string& typed) {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    if (!s) return;
    Tlv_editbox* input = nullptr;
    for (eng::Node* c : s->getChildren())
        if (auto* e = dynamic_cast<Tlv_editbox*>(c)) input = e;
    if (input && input->getTextField()) {
        input->getTextField()->attachWithIME();
        if (!typed.empty()) eng::IMEDispatcher::getInstance()->type(typed);
        input->getTextField()->detachWithIME();
        tapMiddle(named(input, "ok"));
        return;
    }
    if (Tlv_msgbox::curMsgbox) tapMiddle(named(Tlv_msgbox::curMsgbox, "ok"));
}

void takeWorldDown(GameScene* scene) {
    eng::IMEDispatcher* ime = eng::IMEDispatcher::getInstance();
    if (ime->isKeyboardShown()) ime->keyboardWillHide();
    PackageGridInfoLayer::close();
    if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
    if (StoreLayer* p = StoreLayer::getInstance()) p->removeFromParent();
    if (GangLayer* p = GangLayer::getInstance()) p->removeFromParent();
    if (GangListLayer* p = GangListLayer::getInstance()) p->removeFromParent();
    Tlv_msgbox::closeMsgBox();
    PackageLayer::freePackageGrids();
    freeShopList();
    freeShopData();
    init_svrctrl();
    GlobalData::freeMainRole();
    // A tap on the map may have walked the role through the world graph.
    if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
    scene->release();
    velmora_protocal_deinit();
    velmora_protocal_init();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velmora_protocal_init();
    // The window pictures give the popup's and the windows' buttons a size to be tapped.
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_FIXTURES "/tlv/", true);
    return 0;
}

// Input: the use byte, then messages one after another, each a code byte (an index into the
// codes above), a 16-bit big-endian body length, the body (cut at the end of the input),
// then a tap point (two bytes) and a typed text (a length byte and its bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzsupport::setUpOnce();
    GameScene* scene = buildWorld();
    eng::setLogSink(&checkSent);
    open(data[0]);
    eng::headless::step();
    size_t pos = 1;
    while (pos + 3 <= size) {
        unsigned short code = kCodes[data[pos] % std::size(kCodes)];
        size_t len = (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
        pos += 3;
        if (len > size - pos) len = size - pos;
        auto* body = static_cast<char*>(std::malloc(len ? len : 1));
        if (len) std::memcpy(body, data + pos, len);
        velmora_msgParse(code, body, static_cast<long>(len));
        std::free(body);
        pos += len;
        eng::headless::step();
        if (pos + 2 <= size) {
            eng::headless::tap(eng::Vec2(data[pos] * 960.0f / 255.0f, data[pos + 1] * 540.0f / 255.0f));
            pos += 2;
        }
        if (pos < size) {
            size_t n = data[pos++] % 16;
            if (n > size - pos) n = size - pos;
            answer(std::string(reinterpret_cast<const char*>(data + pos), n));
            pos += n;
        }
    }
    eng::setLogSink([](std::string_view) {});
    takeWorldDown(scene);
    fuzzsupport::endInput();
    return 0;
}
