// The chat input: one 60-character line with five emotion codes inserted into a rich edit
// box (codes converted, then laid out), against laying out the converted markup alone with
// RichText. The box's own work is the conversion and its bookkeeping; the target is at most
// 1.5 times the baseline.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "eng/FileUtils.h"
#include "eng/FontTable.h"
#include "eng/Ref.h"
#include "gui/QNRichEdit.h"
#include "gui/RichText.h"

namespace {

void useBenchResources() {
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() / "velmora_richedit_bench";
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

// 60 characters of text with five emotion codes among them.
std::string chatInput() {
    static const char* const kHan[] = {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C"};
    std::string s;
    for (int i = 0; i < 60; ++i) {
        s += i % 3 ? std::string(kHan[i % 4]) : std::string(1, static_cast<char>('a' + i % 26));
        if (i % 12 == 5) s += "#表" + std::to_string(i) + "#";
    }
    return s;
}

void BM_RichEditInsertLineWithFiveEmotions(benchmark::State& state) {
    useBenchResources();
    const std::string line = chatInput();
    QNRichEdit* box = QNRichEdit::create(eng::Size(400, 40));
    box->retain();
    for (auto _ : state) {
        box->setRichText(line);  // empties the box, then insertText of the line
        benchmark::DoNotOptimize(box->getDisplayLength());
        eng::AutoreleasePool::instance().drain();
    }
    box->release();
    eng::AutoreleasePool::instance().drain();
}
BENCHMARK(BM_RichEditInsertLineWithFiveEmotions);

// Baseline: the same line's converted markup laid out by a rich text of the same width.
void BM_RichTextLayOutConvertedLine(benchmark::State& state) {
    useBenchResources();
    const std::string line = chatInput();
    const std::string markup = QNRichEdit::convertEmotions(line.data(), line.size());
    RichText* text = RichText::create("", 0);
    text->retain();
    text->setWidth(QNRichEdit::kWrapWidth);
    for (auto _ : state) {
        text->setText(markup.data(), static_cast<int>(markup.size()));
        benchmark::DoNotOptimize(text->getRealWidth());
        eng::AutoreleasePool::instance().drain();
    }
    text->release();
    eng::AutoreleasePool::instance().drain();
}
BENCHMARK(BM_RichTextLayOutConvertedLine);

} // namespace
