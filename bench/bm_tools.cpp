// The tools on large inputs: pinyin over 10 MB of mixed text, the captcha switch's walk over a tree of
// 50,000 files, and the random text generator up to its size bound.
#include "text/literal.h"
#include "text/native_path.h"
#include "tools/captcha_switch.h"
#include "tools/pinyin.h"
#include "tools/random_text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void BM_ToPinyin(benchmark::State& state)
{
    const std::string line = kc::text::FromUtf8("中国abc人，😀 啰 These are mixed 文字 and words 12345.\r\n");
    std::string text;
    while (text.size() < (size_t{10} << 20))
        text += line;
    for (auto _ : state)
        benchmark::DoNotOptimize(kc::tools::ToPinyin(text, kc::tools::kPinyinEachCapital, false, " "));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToPinyin)->Unit(benchmark::kMillisecond);

// 200 shops of 10 asset folders with 24 files each and one admin.php: 48,200 files in 2,400 folders.
class ShopTree {
public:
    ShopTree()
    {
        std::string pattern = (fs::temp_directory_path() / "kc-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        m_root = pattern;
        for (int s = 0; s < 200; ++s) {
            const fs::path site = m_root / ("site" + std::to_string(s));
            fs::create_directories(site / "application/admin/controller");
            std::ofstream(site / "application/admin/controller/Admin.php", std::ios::binary)
                << "<?php\n$is_vertify = 1; // captcha\n"
                << std::string(4000, '/') << "\n";
            for (int d = 0; d < 10; ++d) {
                const fs::path folder = site / "static" / ("dir" + std::to_string(d));
                fs::create_directories(folder);
                for (int f = 0; f < 24; ++f)
                    std::ofstream(folder / ("f" + std::to_string(f) + ".js")) << "x";
            }
        }
    }
    ~ShopTree()
    {
        std::error_code error;
        if (!m_root.empty())
            fs::remove_all(m_root, error);
    }
    std::string Root() const { return kc::text::InternalPath(m_root); }

private:
    fs::path m_root;
};

// The walk alone: every admin.php already off, so nothing is written.
void BM_CaptchaWalk(benchmark::State& state)
{
    ShopTree tree;
    kc::tools::SwitchCaptcha(tree.Root(), kc::tools::CaptchaMode::kOff);
    for (auto _ : state) {
        const kc::tools::CaptchaReport report = kc::tools::SwitchCaptcha(tree.Root(), kc::tools::CaptchaMode::kOff);
        if (report.count != 200)
            state.SkipWithError("the tree did not give 200 files");
    }
}
BENCHMARK(BM_CaptchaWalk)->Unit(benchmark::kMillisecond);

// The walk with every admin.php rewritten (and flushed to the disk), switching off and on by turns.
void BM_CaptchaSwitch(benchmark::State& state)
{
    ShopTree tree;
    bool off = true;
    for (auto _ : state) {
        kc::tools::SwitchCaptcha(tree.Root(), off ? kc::tools::CaptchaMode::kOff : kc::tools::CaptchaMode::kOn);
        off = !off;
    }
}
BENCHMARK(BM_CaptchaSwitch)->Unit(benchmark::kMillisecond);

void BM_GenerateRandomText(benchmark::State& state)
{
    kc::tools::RandomTextRequest request;
    request.kind = kc::tools::RandomTextKind::kHanzi;
    request.groups = 1000000000;
    for (auto _ : state)
        benchmark::DoNotOptimize(kc::tools::GenerateRandomText(request));
}
BENCHMARK(BM_GenerateRandomText)->Unit(benchmark::kMillisecond);

} // namespace
