// The user's list files in the encodings editors save them in, through a whole run: the shop receives the
// file's own text as titles and keywords, and the title file left after the run keeps its encoding, mark and
// line breaks.
#include "run_harness.h"

#include "support/temp_dir.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

namespace kc::run::testing {
namespace {

std::string Utf16Le(const char* utf8)
{
    return "\xFF\xFE" + text::ConvertCharset(utf8, "UTF-8", "UTF-16LE");
}

struct TitleFileCase {
    const char* name;
    ecshop::SandboxOptions shop;
    std::string titles; // the title file: 标题一, 标题二, 标题三
    std::string left; // the file after two articles took 标题一 and 标题二
};

class TitleFiles : public ::testing::TestWithParam<TitleFileCase> { };

TEST_P(TitleFiles, ShopGetsTheFilesTextAndTheFileKeepsItsFormat)
{
    const TitleFileCase& c = GetParam();
    RunHarness h;
    const std::filesystem::path titleFile = h.Dir() / "titles.txt";
    const std::filesystem::path keywordFile = h.Dir() / "keywords.txt";
    test::WriteFileBytes(titleFile, c.titles);
    test::WriteFileBytes(keywordFile, "新品\n");
    sites::SiteConfig& site = h.AddSite(h.AddShop(c.shop), h.WriteArticles("a", 2, "alpha"));
    site.customTitles = true;
    site.customTitlesDelete = true;
    site.customTitlesInOrder = true;
    site.customTitlesSource = text::InternalPath(titleFile);
    site.keywordsMode = 0;
    site.keywordsMin = site.keywordsMax = 1;
    site.keywordsSource = text::InternalPath(keywordFile);
    h.Run();

    EXPECT_EQ(h.Received(0), (std::vector<std::string>{U("标题一"), U("标题二")}));
    const auto articles = h.shops[0]->Articles();
    ASSERT_FALSE(articles.empty());
    EXPECT_EQ(articles.back().keywords, U("新品"));
    EXPECT_EQ(test::ReadFileBytes(titleFile), c.left);
    // The log names the titles as they are: no byte of it begins no character.
    for (const Row& row : h.Rows())
        EXPECT_EQ(text::ConvertCharset(text::ConvertCharset(row.message, "GB18030", "UTF-8"), "UTF-8", "GB18030"),
            row.message);
}

ecshop::SandboxOptions Utf8Shop()
{
    return {};
}

INSTANTIATE_TEST_SUITE_P(UserTextFiles, TitleFiles,
    ::testing::Values(TitleFileCase{"Utf8WithMark", Utf8Shop(), "\xEF\xBB\xBF标题一\r\n标题二\r\n标题三\r\n",
                          "\xEF\xBB\xBF标题三\r\n"},
        TitleFileCase{"Utf8WithoutMarkLf", Utf8Shop(), "标题一\n标题二\n标题三\n", "标题三\n"},
        TitleFileCase{"Utf8ToAGbkShop", GbkShop(), "标题一\n标题二\n标题三", "标题三"},
        TitleFileCase{"Gbk", GbkShop(), U("标题一\r\n标题二\r\n标题三\r\n"), U("标题三\r\n")},
        TitleFileCase{"GbkToAUtf8Shop", Utf8Shop(), U("标题一\r\n标题二\r\n标题三"), U("标题三")},
        TitleFileCase{"Utf16", Utf8Shop(), Utf16Le("标题一\r\n标题二\r\n标题三\r\n"), Utf16Le("标题三\r\n")},
        TitleFileCase{"MixedBreaks", Utf8Shop(), "标题一\r\n标题二\n标题三\n", "标题三\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kc::run::testing
