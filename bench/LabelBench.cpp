// Making and measuring one-character labels, the way a screen that builds a label per
// character would pay for it. The rich-text layout no longer does: it sums the font's
// advances (RichText::measure), and RichTextBench measures that path.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "eng/FontMetrics.h"
#include "eng/FontTable.h"
#include "eng/FreeTypeFontMetrics.h"
#include "eng/Label.h"
#include "eng/Ref.h"

namespace {
void measureCharacters(benchmark::State& state) {
    const char* chars[] = {"a", "\xE4\xB8\xAD", "B", "\xE6\x96\x87", "1", "\xE5\xAD\x97"};
    size_t i = 0;
    for (auto _ : state) {
        eng::Label* l = eng::Label::createWithSystemFont(chars[i++ % 6], "FZHei-B01S", 20);
        benchmark::DoNotOptimize(l->getContentSize().width);
        if (i % 1024 == 0) eng::AutoreleasePool::instance().drain();
    }
    eng::AutoreleasePool::instance().drain();
}

void BM_OneCharacterLabelHeadless(benchmark::State& state) {
    eng::FontMetrics::install(nullptr);
    measureCharacters(state);
}
BENCHMARK(BM_OneCharacterLabelHeadless);

void BM_OneCharacterLabelFreeType(benchmark::State& state) {
    if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) {
        state.SkipWithError("no default font file");
        return;
    }
    eng::FontMetrics::install(eng::FreeTypeFontMetrics::create());
    measureCharacters(state);
    eng::FontMetrics::install(nullptr);
}
BENCHMARK(BM_OneCharacterLabelFreeType);
} // namespace
