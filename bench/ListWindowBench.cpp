// Opening a list window of 255 entries, against laying out the same 255 entry texts once
// with RichText (the window measures every text to size its rows, then shows the first
// rows). Both run in this process on the same texts, so the ratio of the two is the figure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_list.h"
#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "gui/RichText.h"

namespace {

constexpr int kEntries = 255;

std::string be(uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Entry texts of 12 to 30 CJK characters, some wrapping onto a second line at 240 points.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        static const char* const kHan[] = {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C",
                                           "\xE5\xAD\x97", "\xE6\x96\x87", "\xE4\xB8\xAD", "\xE5\x9B\xBD"};
        std::vector<std::string> out;
        for (int i = 0; i < kEntries; ++i) {
            std::string t = "[" + std::to_string(i) + "] ";
            for (int k = 0; k < 12 + i % 19; ++k) t += kHan[(i + k) % 8];
            out.push_back(t);
        }
        return out;
    }();
    return all;
}

// Item 7 type 2 with the 255 entries, each with a small script.
const std::string& listItem() {
    static const std::string item = [] {
        std::string v = std::string(1, '\x02') + be(0, 4) + be(0, 4) + be(0, 4) + be(0, 2) + be(0, 2) + be(5, 2) +
                        "title" + be(0, 2) + be(6, 4) + std::string("\0\x0B\0\0\0\0", 6) + be(0, 4) +
                        static_cast<char>(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            const std::string& t = texts()[static_cast<size_t>(i)];
            v += be(static_cast<uint32_t>(i), 4) + be(static_cast<uint32_t>(t.size()), 2) + t + be(6, 4) +
                 std::string("\0\x0B\0\0\0\0", 6);
        }
        return be(7, 2) + be(static_cast<uint32_t>(v.size()), 4) + v;
    }();
    return item;
}

void setUp() {
    static bool done = [] {
        eng::setLogSink([](std::string_view) {});
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
        VisibleRect::reset();
        return true;
    }();
    (void)done;
}

void BM_LayOut255EntryTexts(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        int tallest = 0;
        for (const std::string& t : texts()) {
            RichText* r = RichText::create(t.data(), static_cast<int>(t.size()));
            r->setWidth(Tlv_list::kPanelWidth);
            tallest = std::max(tallest, r->getHeight());
        }
        benchmark::DoNotOptimize(tallest);
        eng::Director::getInstance()->step(0);            // drains the autoreleased texts
    }
}
BENCHMARK(BM_LayOut255EntryTexts)->Unit(benchmark::kMillisecond);

void BM_Open255EntryListWindow(benchmark::State& state) {
    setUp();
    const std::string& item = listItem();
    for (auto _ : state) {
        start_svrctrl(item.data(), static_cast<long>(item.size()));
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        benchmark::DoNotOptimize(scene->getChildrenCount());
        state.PauseTiming();
        closeAllTlv();
        CommonModalLayer::commonWinId = 0;
        state.ResumeTiming();
        eng::Director::getInstance()->step(0);
    }
}
BENCHMARK(BM_Open255EntryListWindow)->Unit(benchmark::kMillisecond);

} // namespace
