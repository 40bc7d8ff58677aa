// A chat window's rich text: 20 lines of 60 CJK characters, each with a name link and an
// emotion, laid out whole, and laid out again as one more line arrives (the chat sets the
// whole text anew). Every character is measured through the installed font metrics.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "eng/FileUtils.h"
#include "eng/FontMetrics.h"
#include "eng/FontTable.h"
#include "eng/FreeTypeFontMetrics.h"
#include "eng/Ref.h"
#include "gui/FontStyle.h"
#include "gui/RichText.h"

namespace {

// Resources of the layout: the text font file and a stand-in for the emotion player.
void useBenchResources() {
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() / "velmora_richtext_bench";
        std::filesystem::create_directories(dir / "fonts");
        std::ofstream(dir / "fonts" / "FZHei-B01S.ttf").put('\0');
        return dir;
    }();
    eng::FileUtils::getInstance()->setSearchPaths({root.string() + "/"});
    eng::FontTable::getInstance().setFont("FZHei-B01S", {eng::FontTable::kDefaultPath, 0});
    RichText::setAnimationMaker([](const RichText::AnimationRequest&, eng::Size& frame) {
        frame = eng::Size(30, 30);
        return eng::Node::create();
    });
}

void append(std::string& out, char* markup, int length) {
    out.append(markup, static_cast<size_t>(length));
    std::free(markup);
}

// One chat line: a link on the speaker's name, 60 CJK characters with an emotion among them.
std::string chatLine(int n) {
    static const char* const kHan[] = {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C",
                                       "\xE5\xAD\x97", "\xE6\x96\x87", "\xE4\xB8\xAD", "\xE5\x9B\xBD"};
    std::string line;
    std::string payload = std::string("\0\0\0\x01", 4) + std::string(16, '\x0B');  // id and a small script
    line += '\x14';
    unsigned char len[8];
    writeIntNibbles(len, static_cast<int>(payload.size()));
    line.append(reinterpret_cast<char*>(len), 8);
    line += payload;
    int l = 0;
    std::string name = "[Player" + std::to_string(n) + "]";
    append(line, RichText::wrapFontColor(name.data(), static_cast<int>(name.size()), eng::Color3B(0, 255, 0), &l), l);
    line += '\x15';
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += kHan[(n + i) % 8];
        if (i == 30) append(text, RichText::wrapAnim("emotion", "e01", &l), l);
    }
    append(line, RichText::wrapFontColor(text.data(), static_cast<int>(text.size()), eng::Color3B(255, 255, 255), &l),
           l);
    return line + "\n";
}

std::string chat(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += chatLine(i);
    return s;
}

void layOutTwentyLines(benchmark::State& state) {
    useBenchResources();
    const std::string text = chat(20);
    for (auto _ : state) {
        RichText* t = RichText::create(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(t->getHeight());
        eng::AutoreleasePool::instance().drain();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void addOneLine(benchmark::State& state) {
    useBenchResources();
    const std::string before = chat(20);
    const std::string after = chat(21);
    RichText* t = RichText::create(before.data(), static_cast<int>(before.size()));
    t->retain();
    bool longer = false;
    for (auto _ : state) {
        const std::string& s = longer ? after : before;
        t->setText(s.data(), static_cast<int>(s.size()));
        benchmark::DoNotOptimize(t->getHeight());
        longer = !longer;
        eng::AutoreleasePool::instance().drain();
    }
    t->release();
    eng::AutoreleasePool::instance().drain();
}

bool useFreeType(benchmark::State& state) {
    if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) {
        state.SkipWithError("no default font file");
        return false;
    }
    eng::FontMetrics::install(eng::FreeTypeFontMetrics::create());
    return true;
}

void BM_RichTextTwentyChatLinesHeadless(benchmark::State& state) {
    eng::FontMetrics::install(nullptr);
    layOutTwentyLines(state);
}
BENCHMARK(BM_RichTextTwentyChatLinesHeadless);

void BM_RichTextTwentyChatLinesFreeType(benchmark::State& state) {
    if (!useFreeType(state)) return;
    layOutTwentyLines(state);
    eng::FontMetrics::install(nullptr);
}
BENCHMARK(BM_RichTextTwentyChatLinesFreeType);

void BM_RichTextChatLineAddedHeadless(benchmark::State& state) {
    eng::FontMetrics::install(nullptr);
    addOneLine(state);
}
BENCHMARK(BM_RichTextChatLineAddedHeadless);

void BM_RichTextChatLineAddedFreeType(benchmark::State& state) {
    if (!useFreeType(state)) return;
    addOneLine(state);
    eng::FontMetrics::install(nullptr);
}
BENCHMARK(BM_RichTextChatLineAddedFreeType);

// A message-box text as long as the server may send (the box takes up to 0xFFFF bytes):
// CJK characters of alternating colours, so that the layout makes a
// child per run, laid out and then laid out again, which clears the first layout's
// children. The time should grow with the length, not faster: 64 KB within 4 times the
// 16 KB figure.
std::string messageBoxText(size_t bytes) {
    static const char* const kHan[] = {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C"};
    std::string s;
    for (int run = 0;; ++run) {
        std::string text;
        text += kHan[run % 4];
        int l = 0;
        char* m = RichText::wrapFontColor(text.data(), static_cast<int>(text.size()),
                                          run % 2 ? eng::Color3B(255, 255, 0) : eng::Color3B(255, 255, 255), &l);
        if (s.size() + static_cast<size_t>(l) > bytes) {
            std::free(m);
            return s;
        }
        append(s, m, l);
    }
}

void BM_RichTextMessageBoxHeadless(benchmark::State& state) {
    eng::FontMetrics::install(nullptr);
    useBenchResources();
    const std::string text = messageBoxText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        RichText* t = RichText::create(text.data(), static_cast<int>(text.size()));
        t->setText(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(t->getHeight());
        eng::AutoreleasePool::instance().drain();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RichTextMessageBoxHeadless)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

} // namespace
