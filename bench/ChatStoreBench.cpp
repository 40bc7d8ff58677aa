// A chat line reaching a full history, as each one does in a busy channel: the line goes in
// (the oldest ten go out when the history is full), then the chat window reads its 20 lines
// of one channel and two strips read their 2 lines of all channels. The baseline joins the
// same lines into a std::string from a vector of strings, in the same run.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "Net/velmora_chat.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// A typical line: the sender's name, a few markup bytes and some forty bytes of text.
const std::string kLine = "Wanderer\x01\x0c\x0f\x0fmeet at the north gate after the next round";
constexpr int kChannels = 6;

void addLine(int i) {
    velmora_addWorldMsg(i % kChannels, 1, static_cast<int>(kLine.size()), getStringCopy(kLine.c_str()), -1, 0,
                        nullptr);
}

void BM_ChatStoreLineAndReads(benchmark::State& state) {
    eng::LogCapture quiet;
    velmora_chat_init();
    for (int i = 0; i < kWorldMsgLimit; ++i) addLine(i);
    int i = 0;
    for (auto _ : state) {
        addLine(i++);
        int size = 0;
        char* window = velmora_readAllMessageByType(0, 20, &size);
        char* strip1 = velmora_readAllMessageByType(WORLDMSG_ALL, 2, &size);
        char* strip2 = velmora_readAllMessageByType(WORLDMSG_ALL, 2, &size);
        benchmark::DoNotOptimize(window);
        benchmark::DoNotOptimize(strip1);
        benchmark::DoNotOptimize(strip2);
        VELMORA_FREE(window);
        VELMORA_FREE(strip1);
        VELMORA_FREE(strip2);
    }
    velmora_chat_deinit();
}
BENCHMARK(BM_ChatStoreLineAndReads);

// The same work on standard containers: a deque of lines with the same limit, joined with
// line feeds into new strings.
struct Line {
    int channel;
    std::string text;
};

std::string join(const std::deque<Line>& lines, int channel, int maxCount) {
    std::vector<const Line*> picked;
    for (auto it = lines.rbegin(); it != lines.rend() && static_cast<int>(picked.size()) < maxCount; ++it)
        if (channel == WORLDMSG_ALL || it->channel == channel) picked.push_back(&*it);
    std::string out;
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        if (!out.empty()) out += '\n';
        out += (*it)->text;
    }
    return out;
}

void BM_ChatStoreBaselineStdString(benchmark::State& state) {
    std::deque<Line> lines;
    auto add = [&lines](int i) {
        if (static_cast<int>(lines.size()) >= kWorldMsgLimit)
            lines.erase(lines.begin(), lines.begin() + kWorldMsgTrimCount);
        lines.push_back({i % kChannels, kLine});
    };
    for (int i = 0; i < kWorldMsgLimit; ++i) add(i);
    int i = 0;
    for (auto _ : state) {
        add(i++);
        std::string window = join(lines, 0, 20);
        std::string strip1 = join(lines, WORLDMSG_ALL, 2);
        std::string strip2 = join(lines, WORLDMSG_ALL, 2);
        benchmark::DoNotOptimize(window.data());
        benchmark::DoNotOptimize(strip1.data());
        benchmark::DoNotOptimize(strip2.data());
    }
}
BENCHMARK(BM_ChatStoreBaselineStdString);
} // namespace
