// Markup from other players with links in it, shown as a chat line in the open chat window
// and as a private message in the open private-message window; every link of both views
// is scrolled into sight and touched. A player's link may only replay voice, walk or open
// a private window: any frame going out, any other local function running, any script
// reaching the full interpreter or any other window opening aborts. Nothing may be left in
// the tracked allocator once the views are gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_msgqueue.h"
#include "Scene/ChatLayer.h"
#include "Scene/MsgLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

namespace {
constexpr int kContact = 9;

// The client's own report of a frame handed to the connection (msgSendPacket, the script
// item that sends) and of a local function call, which logs its code before acting.
void watch(std::string_view line) {
    if (line.rfind("send data...", 0) == 0 || line.rfind("tlv send data", 0) == 0) std::abort();
    static constexpr std::string_view kLocal = "Tlv_runLocalFunc, code=";
    if (line.rfind(kLocal, 0) != 0) return;
    long code = std::strtol(std::string(line.substr(kLocal.size())).c_str(), nullptr, 10);
    if (code != LOCALFUNC_PLAY_SPEECH && code != LOCALFUNC_WALK_TO && code != LOCALFUNC_OPEN_MSG) std::abort();
}

// What the allowed codes end in, kept off the host: the voice player does nothing here.
void quietActions() {
    TlvLocalActions& a = Tlv_localActions();
    a.stopPlayingRecord = [] {};
    a.playSpeechById = [](int) { return true; };
    a.exitGame = [] { std::abort(); };
    a.friendDeleted = [] { std::abort(); };
    a.friendToBlacklist = [] { std::abort(); };
}

char* copyOf(const uint8_t* data, size_t size) {
    auto* p = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(size) + 1));
    if (!p) return nullptr;
    if (size) std::memcpy(p, data, size);
    p[size] = 0;
    return p;
}

// One touch per link node that can be hit: the view is scrolled so that the node's middle
// line lies in the middle of the view, and the touch goes to the middle of the part of the
// node the view shows, through the text's (the scrolled container's) own transform.
void touchLinks(QNRichTextScrollView* view, const eng::Node* window) {
    RichText* text = view->getRichText();
    struct Target {
        float x, y;  // in the text's space
    };
    std::vector<Target> targets;
    const float viewW = view->getViewSize().width, viewH = view->getViewSize().height;
    for (const ActionNode& link : text->getLinks())
        for (const eng::Node* n : link.nodes) {
            eng::Vec2 at = n->getPosition();
            eng::Size s = n->getContentSize();
            float left = std::max(at.x, 0.f), right = std::min(at.x + s.width, viewW);
            if (s.height <= 0 || right - left < 1) continue;  // nothing of it can be touched
            targets.push_back({(left + right) / 2, at.y});
        }
    for (const Target& t : targets) {
        // The window or its view may have gone (a link script may close things).
        if (window->getParent() == nullptr || !view->isRunning()) return;
        view->setContentOffset(eng::Vec2(0, viewH / 2 - t.y), false);
        eng::headless::tap(text->convertToWorldSpace(eng::Vec2(t.x, t.y)));
        eng::headless::step();
    }
}

// Only the two windows belong on the stage: another one means a script opened it.
void checkStage(eng::Scene* scene) {
    for (eng::Node* child : scene->getChildren())
        if (!dynamic_cast<ChatLayer*>(child) && !dynamic_cast<MsgLayer*>(child)) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFF) return 0;  // a private line carries a signed 16-bit length
    eng::Scene* scene = fuzzsupport::startScene();
    velmora_chat_init();
    velmora_msgqueue_init();
    quietActions();
    // Player text never goes to the full interpreter.
    RichText::setScriptRunner([](const char*, long) { std::abort(); });

    velmora_addWorldMsg(0, 5, static_cast<int>(size), copyOf(data, size), -1, 0, nullptr);
    auto* m = static_cast<Velmora_MessageStruct*>(VELMORA_MALLOC(sizeof(Velmora_MessageStruct)));
    if (m) {
        std::memset(m, 0, sizeof *m);
        m->senderId = kContact;
        m->text = copyOf(data, size);
        m->len = static_cast<int16_t>(size);
        if (m->text) velmora_addMessage(m);
        else VELMORA_FREE(m);
    }
    eng::RefPtr<ChatLayer> chat(ChatLayer::create());
    eng::RefPtr<MsgLayer> msg(MsgLayer::create(kContact, 0, nullptr));
    if (chat) scene->addChild(chat.get());
    if (msg) scene->addChild(msg.get());
    eng::headless::step();

    eng::setLogSink(watch);
    // Each window swallows every touch, so the private window above stands aside while
    // the chat window's links are touched.
    if (chat && chat->getMessageView()) {
        if (msg) msg->setVisible(false);
        touchLinks(chat->getMessageView(), chat.get());
        if (msg) msg->setVisible(true);
    }
    if (msg && msg->getConversation()) touchLinks(msg->getConversation(), msg.get());
    checkStage(scene);
    eng::setLogSink([](std::string_view) {});

    chat = nullptr;
    msg = nullptr;
    eng::Director::getInstance()->reset();
    Tlv_resetLocalActions();
    velmora_chat_deinit();
    velmora_msgqueue_deinit();
    init_svrctrl();
    fuzzsupport::endInput();
    return 0;
}
