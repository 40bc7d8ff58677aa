// A chat line arriving while two chat strips and the chat window (on "综合") are open: the
// 0x1A04 message goes through the dispatcher into a history of 95 to 100 lines, and every
// view reads and lays out its lines again. The baseline, in the same run, only lays out
// the same three texts (the window's 20 lines and each strip's 2) as new rich texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Net/velmora_chat.h"
#include "Net/velmora_msgParse.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "gui/RichText.h"

namespace {
// 0x1A04 as the server writes it: channel, a byte, sender, no roll text, the text, a tail.
std::string chatLine(int channel, const std::string& text) {
    auto be32 = [](std::string& s, int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    auto be16 = [](std::string& s, int v) {
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
        s.push_back(static_cast<char>(v & 0xFF));
    };
    std::string b;
    be32(b, channel);
    b.push_back(0);
    be32(b, 55);
    be16(b, 0);
    be16(b, static_cast<int>(text.size()));
    b += text;
    be32(b, 1);
    be32(b, 2);
    be16(b, 3);
    be16(b, 4);
    return b;
}

const std::string kText = "云游侠：北门集合，下一轮一起去打副本#表12#，记得带药";
constexpr int kLow = 95, kHigh = 100;

void arrive(const std::string& frame) { velmora_msgParse(0x1A04, frame.data(), static_cast<long>(frame.size())); }

struct OpenViews {
    eng::RefPtr<ChatPanel> a, b;
    eng::RefPtr<ChatLayer> window;
    OpenViews() {
        eng::Scene* scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        eng::headless::step();
        a.reset(ChatPanel::create());
        b.reset(ChatPanel::create());
        window.reset(ChatLayer::create());
        scene->addChild(a.get());
        scene->addChild(b.get());
        scene->addChild(window.get());
    }
    ~OpenViews() {
        for (eng::Node* n : {static_cast<eng::Node*>(a.get()), static_cast<eng::Node*>(b.get()),
                             static_cast<eng::Node*>(window.get())})
            n->removeFromParent();
    }
};

void fill(int lines) {
    velmora_chat_deinit();
    for (int i = 0; i < lines; ++i) arrive(chatLine(i % 6, kText));
}

void BM_ChatLineArrives(benchmark::State& state) {
    eng::LogCapture quiet;
    velmora_chat_init();
    OpenViews views;
    const std::string frame = chatLine(0, kText);
    fill(kLow);
    int lines = kLow;
    for (auto _ : state) {
        if (lines == kHigh) {
            state.PauseTiming();
            fill(kLow);
            lines = kLow;
            state.ResumeTiming();
        }
        arrive(frame);
        ++lines;
    }
    velmora_chat_deinit();
}
BENCHMARK(BM_ChatLineArrives);

void BM_ChatLinesLayout(benchmark::State& state) {
    eng::LogCapture quiet;
    velmora_chat_init();
    fill(kHigh);
    int n20 = 0, n2 = 0;
    char* window = velmora_readAllMessageByType(ChatLayer::kAllChannels, ChatLayer::kShownLines, &n20);
    char* strip = velmora_readAllMessageByType(ChatPanel::kAllChannels, ChatPanel::kShownLines, &n2);
    for (auto _ : state) {
        eng::RefPtr<RichText> w(RichText::create(window, n20));
        eng::RefPtr<RichText> s1(RichText::create(strip, n2));
        eng::RefPtr<RichText> s2(RichText::create(strip, n2));
        benchmark::DoNotOptimize(w.get());
        benchmark::DoNotOptimize(s1.get());
        benchmark::DoNotOptimize(s2.get());
    }
    VELMORA_FREE(window);
    VELMORA_FREE(strip);
    velmora_chat_deinit();
}
BENCHMARK(BM_ChatLinesLayout);
} // namespace
