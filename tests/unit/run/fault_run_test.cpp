// Runs against shops that cut, refuse, garble and drop answers: whatever happens, the summary equals what
// the shops hold, no article reaches two shops, and no file is deleted unless it was published.
#include "run_harness.h"

#include "text/literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace kc::run::testing {
namespace {

// KC_FAULT_RUN_SEEDS runs more of them by hand.
std::vector<uint32_t> Seeds()
{
    const char* wanted = std::getenv("KC_FAULT_RUN_SEEDS");
    const int count = wanted ? std::max(1, std::atoi(wanted)) : 3;
    std::vector<uint32_t> seeds;
    for (int i = 0; i < count; ++i)
        seeds.push_back(static_cast<uint32_t>(i * 100));
    return seeds;
}

class FaultyShops : public ::testing::TestWithParam<uint32_t> { };

TEST_P(FaultyShops, PublishEachArticleOnceAndCountWhatTheShopsHold)
{
    RunHarness h;
    h.seedBase = GetParam();
    h.SetOptions([](RunOptions& o) { o.retryOnFailure = true; });
    const int articles = 30;
    const std::string folder = h.WriteArticles("shared", articles, "t");
    ecshop::SandboxOptions options;
    // Resets cut the answer after the shop has stored the article; hangs end without an answer.
    options.faults.errorShare = 0.08;
    options.faults.garbageShare = 0.08;
    options.faults.resetShare = 0.15;
    options.faults.hangShare = 0.05;
    options.faults.hangMs = 200;
    for (int i = 0; i < 3; ++i) {
        options.encoding = i == 1 ? ecshop::SandboxEncoding::kGbk : ecshop::SandboxEncoding::kUtf8;
        options.host = "127.0.0." + std::to_string(i + 1);
        h.AddSite(h.AddShop(options), folder).deleteAfter = true;
    }
    h.Run();

    std::vector<std::string> held;
    for (size_t shop = 0; shop < 3; ++shop) {
        const auto titles = h.Received(shop);
        held.insert(held.end(), titles.begin(), titles.end());
    }
    std::sort(held.begin(), held.end());
    EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end()) << "an article published twice";

    // An article whose every answer and every look at the shop's list was lost cannot be settled: the run
    // says so, keeps its file and gives it to no other site. Every other article is counted exactly.
    std::set<std::string> unsettled;
    const std::string unsettledLine = KC_TEXT("无法确认文章是否已在网站上，本次不再使用这篇文章：");
    for (const Row& row : h.Rows()) {
        if (row.message.starts_with(unsettledLine))
            unsettled.insert(std::filesystem::path(row.message.substr(unsettledLine.size())).stem().string());
    }
    const auto heldUnsettled
        = std::count_if(held.begin(), held.end(), [&](const std::string& title) { return unsettled.contains(title); });
    ASSERT_EQ(h.host.ended.size(), 1u);
    EXPECT_EQ(h.host.ended[0].publishedTotal, static_cast<int>(held.size() - static_cast<size_t>(heldUnsettled)));

    // Every file is either still there or in a shop, never neither; only an unsettled one may be both.
    std::set<std::string> remaining;
    for (const auto& entry : std::filesystem::directory_iterator(text::NativePath(folder)))
        remaining.insert(entry.path().stem().string());
    for (const std::string& title : held)
        EXPECT_TRUE(!remaining.contains(title) || unsettled.contains(title)) << title << " published but not deleted";
    for (const std::string& title : unsettled)
        EXPECT_TRUE(remaining.contains(title)) << title << " deleted while unsettled";
    EXPECT_EQ(remaining.size() + held.size() - static_cast<size_t>(heldUnsettled), static_cast<size_t>(articles))
        << "a file deleted unpublished";

    if (HasFailure()) {
        for (const Row& row : h.Rows())
            std::cerr << row.site << " " << text::ConvertCharset(row.message, text::kInternalCharset, "UTF-8") << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(FaultRun, FaultyShops, ::testing::ValuesIn(Seeds()));

} // namespace
} // namespace kc::run::testing
