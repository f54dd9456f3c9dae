// Every command's command line as a process: bad ones end with status 2 and the one line that names the
// option and what is wrong with it, in the same form for every command; good ones (help, options in any order,
// --option=value, "--" ending the options) are taken.
#include "support/courier_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = kc::test::CourierResult;

// Its standard input ends at once: none of these commands may wait for a typed line.
Result Courier(const std::vector<std::string>& args)
{
    return kc::test::RunCourier(args, std::string());
}

std::string Shown(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += "'" + arg + "' ";
    return text;
}

TEST(CommandLine, BadInputIsOneLineInOneFormWithStatusTwo)
{
    kc::test::TempDir home;
    const std::string dir = home.Path().string();
    const struct {
        std::vector<std::string> args;
        std::string line; // all of standard error
    } cases[] = {
        {{"run", "--sites", "abc"}, "kestrune-courier run: --sites: 'abc' is not a number"},
        {{"run", "--sites", "0"}, "kestrune-courier run: --sites: '0' is out of range 1 to 10000"},
        {{"run", "--sites"}, "kestrune-courier run: --sites: needs a value (try --help)"},
        {{"run", "--round-interval", "1e9"},
            "kestrune-courier run: --round-interval: '1e9' is out of range 0 to 86400"},
        {{"run", "--access-method", "3"}, "kestrune-courier run: --access-method: '3' is out of range 1 to 2"},
        {{"run", "--bogus"}, "kestrune-courier run: unknown option '--bogus' (try --help)"},
        {{"run", "extra"}, "kestrune-courier run: unexpected argument 'extra' (try --help)"},
        {{"run", "--output", dir}, "kestrune-courier run: --output goes with --dry-run"},
        {{"run", "--serve"}, "kestrune-courier run: --serve goes with --dry-run"},
        {{"run", "--dry-run", "--output", ""}, "kestrune-courier run: --output: needs a directory, not an empty text"},
        {{"demo", "--home", ""}, "kestrune-courier demo: --home: needs a directory, not an empty text"},
        {{"demo", "--fast"}, "kestrune-courier demo: unknown option '--fast' (try --help)"},
        {{"history", "--runs", "0"}, "kestrune-courier history: --runs: '0' is out of range 1 to 1000"},
        {{"history", "--since", "yesterday"},
            "kestrune-courier history: --since: 'yesterday' is not a date YYYY-MM-DD"},
        {{"push", "--engines", "baidu,google"}, "kestrune-courier push: --engines: 'google' is not baidu or indexnow"},
        {{"push", "--since", "2026-02-30"}, "kestrune-courier push: --since: '2026-02-30' is not a date YYYY-MM-DD"},
        {{"categories", "--all", "--site", "1"},
            "kestrune-courier categories: choose the sites one way: --site N, --checked or --all"},
        {{"categories", "--sites", "65"}, "kestrune-courier categories: --sites: '65' is out of range 1 to 64"},
        {{"batch", "fly"}, "kestrune-courier batch: unknown operation 'fly' (try --help)"},
        {{"batch", "delete-articles", "--ids", "5-x"},
            "kestrune-courier batch: --ids: '5-x' is not a range FROM-TO of numbers from 0 to 2147483647"},
        // An option of another operation is not taken silently.
        {{"batch", "delete-articles", "--check-all"},
            "kestrune-courier batch: unknown option '--check-all' (try --help)"},
        {{"batch", "create-categories", "--from-file"},
            "kestrune-courier batch: --from-file: needs at least one FILE (try --help)"},
        {{"rewrite", "--service", "baidu", dir, dir},
            "kestrune-courier rewrite: one folder or file at a time (try --help)"},
        {{"schedule", "--clock", "12:00"},
            "kestrune-courier schedule: --clock: '12:00' is not a date and a time \"YYYY-MM-DD HH:MM:SS\""},
        {{"captcha", "sideways", dir}, "kestrune-courier captcha: give off or on, then the folder (try --help)"},
        {{"captcha", "off", dir, "more"}, "kestrune-courier captcha: unexpected argument 'more' (try --help)"},
        {{"pinyin", "--case", "title"}, "kestrune-courier pinyin: --case: 'title' is not first, each, upper or lower"},
        {{"pinyin", "--initials=maybe"}, "kestrune-courier pinyin: --initials: takes no value (try --help)"},
        {{"random-text"}, "kestrune-courier random-text: give alnum or hanzi first (try --help)"},
        {{"random-text", "hanzi", "--digits"}, "kestrune-courier random-text: unknown option '--digits' (try --help)"},
        {{"random-text", "alnum", "--groups", "x"},
            "kestrune-courier random-text: --groups: 'x' is not a whole number"},
        {{"demo-shop", "--port", "70000"}, "kestrune-courier demo-shop: --port: '70000' is out of range 1 to 65535"},
        {{"demo-shop", "--encoding", "latin1"}, "kestrune-courier demo-shop: --encoding: 'latin1' is not gbk or utf-8"},
    };
    for (const auto& c : cases) {
        const Result result = Courier(c.args);
        EXPECT_EQ(result.status, 2) << Shown(c.args) << result.err;
        EXPECT_EQ(result.err, c.line + "\n") << Shown(c.args);
        EXPECT_EQ(result.out, "") << Shown(c.args);
    }
}

TEST(CommandLine, EveryCommandHasHelpInOneLayout)
{
    for (const char* command : {"demo", "run", "history", "push", "categories", "batch", "rewrite", "schedule",
             "captcha", "pinyin", "random-text", "demo-shop"}) {
        // --help anywhere, whatever else is given.
        const Result result = Courier({command, "--sites", "abc", "--help"});
        EXPECT_EQ(result.status, 0) << command << result.err;
        EXPECT_TRUE(result.out.starts_with("Usage: kestrune-courier " + std::string(command) + " ")) << result.out;
        EXPECT_NE(result.out.find("\n  --help                  show this help\n"), std::string::npos) << result.out;
    }
    const Result operation = Courier({"batch", "delete-articles", "-h"});
    EXPECT_EQ(operation.status, 0);
    EXPECT_TRUE(operation.out.starts_with("Usage: kestrune-courier batch delete-articles --ids FROM-TO"))
        << operation.out;
    // Without an operation the batch's help is the error.
    const Result none = Courier({"batch"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.starts_with("Usage: kestrune-courier batch OPERATION")) << none.err;
}

TEST(CommandLine, OptionsInAnyOrderWithEitherFormAndDashDashEndingThem)
{
    kc::test::TempDir home;
    const std::string dir = home.Path().string();
    const Result first = Courier({"random-text", "alnum", "--digits", "--groups", "3", "--min", "4", "--max", "4"});
    const Result second = Courier({"random-text", "alnum", "--max=4", "--groups=3", "--min", "4", "--digits"});
    for (const Result& result : {first, second}) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.size(), 15u) << result.out; // three lines of four digits
        EXPECT_EQ(result.out.find_first_not_of("0123456789\n"), std::string::npos) << result.out;
    }
    // After "--" a word that looks like an option is the text.
    const Result text = Courier({"pinyin", "--case", "each", "--", "--中国"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "-- Zhong Guo\n");
    // The last of a repeated option wins, as the old loops had it.
    const Result history = Courier({"history", "--json", "--runs", "1000", "--home=" + dir, "--runs", "5"});
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_TRUE(history.out.starts_with("{\"run_directory\":")) << history.out;
}

} // namespace

TEST(CommandLine, CompletionMenusDescribeEachOptionByItsFirstWords)
{
    // A description is cut before an aside in parentheses, but not inside the first words: "baidu
    // (segmentation), iflytek (keywords), …" cut at its first parenthesis would describe --service as "baidu".
    const struct {
        const char* shell;
        const char* option; // how the script names --service
    } shells[] = {{"zsh", "--service["}, {"fish", "-l service "}};
    for (const auto& [shell, option] : shells) {
        const Result result = Courier({"--generate-completions", shell});
        ASSERT_EQ(result.status, 0) << shell;
        const size_t service = result.out.find(option);
        ASSERT_NE(service, std::string::npos) << shell;
        const std::string line = result.out.substr(service, result.out.find('\n', service) - service);
        EXPECT_NE(line.find("baidu (segmentation), iflytek"), std::string::npos) << shell << ": " << line;
        // An aside after the first words still goes.
        EXPECT_NE(result.out.find("every site on a worker of its own"), std::string::npos) << shell;
        EXPECT_EQ(result.out.find("every site on a worker of its own ("), std::string::npos) << shell;
    }
}
