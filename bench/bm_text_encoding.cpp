// Reading large files into internal text and writing them out again, and internal text converted to UTF-8 as a
// UTF-8 shop is sent it.
#include "text/text_encoding.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// Mixed Chinese and ASCII text, as articles are: about 60% of bytes in three-byte sequences.
std::string MakeUtf8Article(size_t size)
{
    const std::string paragraph = "<p>\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98\xEF\xBC\x8C"
                                  "Kestrune Courier \xE6\xB5\x8B\xE8\xAF\x95\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82"
                                  "</p>\r\n";
    std::string text;
    text.reserve(size + paragraph.size());
    while (text.size() < size)
        text += paragraph;
    return text;
}

void BM_LoadTextUtf8(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    const auto path = std::filesystem::temp_directory_path() / "kc_bench_utf8.txt";
    {
        const std::string text = MakeUtf8Article(size);
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    for (auto _ : state) {
        int detected = 0;
        benchmark::DoNotOptimize(kc::text::LoadText(path.string(), 0, &detected));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTextUtf8)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

// An article form of the given size in KiB, internal text to UTF-8: what every submission to a UTF-8 shop
// converts.
void BM_InternalToUtf8(benchmark::State& state)
{
    const std::string internal
        = kc::text::ConvertCharset(MakeUtf8Article(static_cast<size_t>(state.range(0)) << 10), "UTF-8", "GB18030");
    for (auto _ : state)
        benchmark::DoNotOptimize(kc::text::ConvertCharset(internal, "GB18030", "UTF-8"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(internal.size()));
}
BENCHMARK(BM_InternalToUtf8)->Arg(4)->Arg(1024)->Unit(benchmark::kMicrosecond);

// LoadText and SaveText of files the caller names in environment variables, so that bench/compare_iconv.sh can
// time them against iconv on the very same bytes. Each is registered only when its variable is set.
struct FileBench {
    const char* variable; // names the file
    const char* name;
    bool save; // SaveText of the file's internal text, else LoadText of the file
    int encoding; // asked of LoadText, or written by SaveText
    int detected; // what LoadText must find the file in
    bool withoutBom;
};

using kc::text::kEncodingAuto;
using kc::text::kEncodingBig5;
using kc::text::kEncodingUtf16Le;
using kc::text::kEncodingUtf8;

constexpr FileBench kFileBenches[] = {
    {"KC_BENCH_UTF8_FILE", "BM_LoadTextFile", false, kEncodingAuto, kEncodingUtf8, false},
    {"KC_BENCH_UTF16_FILE", "BM_LoadTextUtf16File", false, kEncodingAuto, kEncodingUtf16Le, false},
    {"KC_BENCH_UTF16_NOBOM_FILE", "BM_LoadTextUtf16NoBomFile", false, kEncodingUtf16Le, kEncodingUtf16Le, false},
    {"KC_BENCH_BIG5_FILE", "BM_LoadTextBig5File", false, kEncodingBig5, kEncodingBig5, false},
    {"KC_BENCH_INTERNAL_FILE", "BM_SaveTextUtf8File", true, kEncodingUtf8, 0, false},
    {"KC_BENCH_INTERNAL_FILE", "BM_SaveTextUtf16File", true, kEncodingUtf16Le, 0, false},
    {"KC_BENCH_INTERNAL_FILE", "BM_SaveTextUtf16NoBomFile", true, kEncodingUtf16Le, 0, true},
    {"KC_BENCH_INTERNAL_BIG5_FILE", "BM_SaveTextBig5File", true, kEncodingBig5, 0, false},
};

// LoadText of the whole file; the encoding it applied must be the one the file is in.
void BM_LoadTextFile(benchmark::State& state, const std::string& path, FileBench bench)
{
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        int detected = 0;
        benchmark::DoNotOptimize(kc::text::LoadText(path, bench.encoding, &detected));
        if (detected != bench.detected) {
            state.SkipWithError("the file was not read in the encoding it is in");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// As iconv does: the file mapped into memory as internal text, SaveText of it to /dev/null.
void BM_SaveTextFile(benchmark::State& state, const std::string& path, FileBench bench)
{
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        void* mapped = fd < 0 ? MAP_FAILED : ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (fd >= 0)
            ::close(fd);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("the file could not be mapped");
            break;
        }
        const bool saved = kc::text::SaveText("/dev/null",
            std::string_view(static_cast<const char*>(mapped), static_cast<size_t>(size)), bench.encoding, nullptr,
            bench.withoutBom);
        ::munmap(mapped, static_cast<size_t>(size));
        if (!saved) {
            state.SkipWithError("the text could not be written");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

const bool g_filesRegistered = [] {
    for (const FileBench& bench : kFileBenches) {
        const char* path = std::getenv(bench.variable);
        if (path && *path)
            benchmark::RegisterBenchmark(
                bench.name, bench.save ? BM_SaveTextFile : BM_LoadTextFile, std::string(path), bench)
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
