// Keyword extraction from a long article: the indexed extractor against the plain whole-list search.
#include "keyword_reference.h"
#include "services/built_in_word_list.h"
#include "services/keyword_extractor.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Built once, on the first call, as a function-local static and then shared by both benchmarks, so
// copying the built-in list never falls inside a timed loop.
const std::string& WordList()
{
    static const std::string list(kc::services::BuiltInWordList());
    return list;
}

const std::string& Article()
{
    // Made once from the word list with fixed arguments, so every run and both benchmarks extract
    // from the very same text.
    static const std::string article = kc::bench::MakeArticle(WordList(), 20240601, 10000);
    return article;
}

void BM_ExtractKeywords(benchmark::State& state)
{
    kc::services::KeywordExtractor extractor;
    extractor.UseWordList(WordList());
    std::vector<std::string> words, referenceWords;
    // A figure for wrong keywords would mean nothing: the result must be the plain search's.
    if (extractor.Extract(Article(), words, 5) != kc::bench::ReferenceExtract(WordList(), Article(), referenceWords, 5)
        || words != referenceWords) {
        state.SkipWithError("keywords differ from the reference extractor's");
        return;
    }
    // The words vector is reused in every iteration, as the reference benchmark below reuses its
    // own.
    for (auto _ : state)
        benchmark::DoNotOptimize(extractor.Extract(Article(), words, 5));
    // Throughput is iterations × article bytes, so the two benchmarks' bytes-per-second figures
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Article().size()));
}
BENCHMARK(BM_ExtractKeywords)->Unit(benchmark::kMicrosecond);

void BM_ExtractKeywordsReference(benchmark::State& state)
{
    std::vector<std::string> words;
    for (auto _ : state)
        benchmark::DoNotOptimize(kc::bench::ReferenceExtract(WordList(), Article(), words, 5));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Article().size()));
}
// Reported in milliseconds, while the indexed extractor above is reported in microseconds.
BENCHMARK(BM_ExtractKeywordsReference)->Unit(benchmark::kMillisecond);

} // namespace
