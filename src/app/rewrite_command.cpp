// The rewrite command: the service window's batch over a folder (or one file) without the window.
#include "app/command_checks.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/progress_display.h"
#include "app/site_command_support.h"

#include "articles/article_source.h"
#include "http/http_client.h"
#include "services/service_batch.h"
#include "services/service_settings.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kRewriteDescription
    = "Runs an outside text service over every matching file of FOLDER (or over FILE), with the credentials\n"
      "and choices the service settings window saved in the run directory's settings file, and writes each\n"
      "result beside its file: FOLDER/<service>/<title>.<extension>, in the file's own encoding. The title is\n"
      "the file's name without its extension, as the service changed it.\n";

const char* const kRewriteFooter
    = "Each file written is printed on standard output; one line per failed file, with the service's answer,\n"
      "goes to standard error, and on a terminal one status line says how far the work is (without one, a\n"
      "line every few seconds when it takes long). The services' addresses can be changed with KC_BAIDU_AIP_URL,\n"
      "KC_IFLYTEK_URL and KC_5118_URL.\n\n"
      "Exit status: 0 when every file was written, 1 when some were not, 2 for unusable input.\n";

// The first credential the service needs that the settings leave empty, named as its box is; null when
// there is none. Without it every file would fail with the service's refusal, one request each.
const char* MissingCredential(services::TextService service, const services::ServiceCredentials& credentials)
{
    // Each case checks its boxes in a fixed order and names the first empty one. For example, with
    // a filled APPID, an empty APIKey and an empty SecretKey, the first case returns the APIKey
    // label and never reaches SecretKey.
    switch (service) {
    case services::TextService::kBaidu:
        return credentials.baiduAppId.empty()    ? "APPID (百度分词)"
            : credentials.baiduApiKey.empty()    ? "APIKey (百度分词)"
            : credentials.baiduSecretKey.empty() ? "SecretKey (百度分词)"
                                                 : nullptr;
    case services::TextService::kIflytek:
        return credentials.iflytekAppId.empty() ? "APPID (讯飞提词)"
            : credentials.iflytekApiKey.empty() ? "APIKey (讯飞提词)"
                                                : nullptr;
    case services::TextService::kCoreWords:
        return credentials.coreWordsApiKey.empty() ? "APIKey (5118提词)" : nullptr;
    case services::TextService::kRewrite:
        return credentials.settings.rewrite.apiKey.empty() ? "APIKey (5118智能原创)" : nullptr;
    }
    // Reached only when service holds a value outside the four cases above. Returning null then
    // lets the batch go ahead without a credential check.
    return nullptr;
}

// Callers return this result directly, so every message printed here ends the command with status
// 2, the footer's "unusable input".
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier rewrite: %s\n", message.c_str());
    return 2;
}

const char* const kRewriteSummary
    = "an outside text service over the files of a folder (segmentation, keywords, rewrite)";

// Each option stays empty when not given, so RewriteCommand can tell "not given" from a given
// value. An empty target keeps the saved targets, and an empty filter gets its default there.
struct Arguments {
    std::optional<std::string> home;
    std::optional<services::TextService> service;
    std::optional<int> target;
    std::optional<std::string> filter;
    std::vector<std::string> inputs;
    bool quiet = false;
};

// Binds every option to a field of out. It serves both a real parse (RewriteCommand's own
// Arguments) and help text (Describe's held Arguments), so the two can never list different
// options.
void Define(CommandLine& line, Arguments& out)
{
    line.Usage("--service baidu|iflytek|5118-words|5118-rewrite [--target title|body|both] [--filter PATTERNS]\n"
               "[--home DIR] FOLDER|FILE");
    line.Description(kRewriteDescription);
    line.Footer(kRewriteFooter);
    line.Choice(
        "--service", {"baidu", "iflytek", "5118-words", "5118-rewrite"},
        [&out](const std::string& value) {
            // Choice admits only the four listed words, so the last branch can only be
            // "5118-rewrite".
            out.service = value == "baidu" ? services::TextService::kBaidu
                : value == "iflytek"       ? services::TextService::kIflytek
                : value == "5118-words"    ? services::TextService::kCoreWords
                                           : services::TextService::kRewrite;
        },
        "baidu (segmentation), iflytek (keywords), 5118-words (core words) or 5118-rewrite");
    line.Choice(
        "--target", {"title", "body", "both"},
        [&out](const std::string& value) {
            // As with --service, only "both" reaches the last branch.
            out.target = value == "title" ? services::kTargetTitle
                : value == "body"         ? services::kTargetBody
                                          : services::kTargetBoth;
        },
        "what the word services work on and replace (default: as saved)");
    // The default named in the help text is applied by RewriteCommand through value_or, not here.
    line.Text("--filter", "PATTERNS", ValueKind::kText, out.filter,
        "file patterns separated by | (default \"*.txt|*.htm|*.html\")", true);
    HomeOption(line, out.home);
    line.Flag("--quiet", out.quiet, "no status line and no progress lines");
    // Up to 100 paths get past the parser. RewriteCommand then refuses more than one with its own
    // message, which says what to do.
    line.Positionals("FOLDER|FILE", ValueKind::kPath, out.inputs, 100, "the folder (or the one file) to work on");
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

// Parses and checks the arguments, checks the input path, then opens the settings and loads the
// credentials, applying --target. It then collects the files and checks the chosen service's
// credentials before any request goes out. Finally it sends each file through ProcessBatchFile and
// reports. It returns the parser's status, 2 for unusable input, 0 when every file was written (or
// none matched), or 1 otherwise.
int RewriteCommand(const std::vector<std::string>& args)
{
    CommandLine line("rewrite", kRewriteSummary);
    Arguments arguments;
    Define(line, arguments);
    // A status here means the parser has already answered, as with help or a bad option, and the
    // command ends with it.
    if (const auto status = line.Parse(args))
        return *status;
    const std::optional<std::string>& home = arguments.home;
    const std::optional<services::TextService>& service = arguments.service;
    const std::optional<int>& target = arguments.target;
    const std::string filter = arguments.filter.value_or("*.txt|*.htm|*.html");
    // These checks use only the command line, so they come before anything touches the disk.
    if (arguments.inputs.size() > 1)
        return Fail("one folder or file at a time (try --help)");
    std::optional<std::string> input;
    if (!arguments.inputs.empty())
        input = arguments.inputs.front();
    if (!service)
        return Fail("--service is needed (try --help)");
    if (!input)
        return Fail("name the folder or the file to work on (try --help)");

    // The folder first: with a typing error in it, nothing about the settings file is worth hearing.
    if (const std::string problem = CheckInputPath(*input, true); !problem.empty())
        return Fail(problem);
    SettingsFile settings;
    std::string error;
    if (!OpenSettingsFile(home, settings, error))
        return Fail(error);
    services::ServiceCredentials credentials = services::LoadServiceCredentials(settings.store);
    // The chained assignment sets the three word services' targets to the same value. The
    // 5118-rewrite service's settings are left as saved.
    if (target)
        credentials.baiduTarget = credentials.iflytekTarget = credentials.coreWordsTarget = *target;

    // The absolute path is turned into the program's internal text. Every filesystem call converts
    // it back through NativePath.
    const std::string path = text::FromUtf8(std::filesystem::absolute(*input).string());
    std::vector<std::string> files;
    // An unreadable path reports neither a folder nor a regular file, so it ends in the "no such
    // folder or file" message rather than an exception.
    std::error_code ignored;
    // Only a folder is scanned with the filter; a single named file is taken whatever its
    // extension.
    if (std::filesystem::is_directory(text::NativePath(path), ignored))
        articles::ArticleSource::ScanFolder(path, text::FromUtf8(filter), files);
    else if (std::filesystem::is_regular_file(text::NativePath(path), ignored))
        files.push_back(path);
    else
        return Fail("no such folder or file: '" + *input + "'");
    // Nothing to do is not a failure, so the status is 0. The note goes to standard error so that
    // standard output stays a list of written files.
    if (files.empty()) {
        std::fprintf(
            stderr, "kestrune-courier rewrite: no file in '%s' matches '%s'\n", input->c_str(), filter.c_str());
        return 0;
    }

    // Checked after the scan, so a folder with no matching file still ends with 0 even when the
    // credentials are missing.
    if (const char* missing = MissingCredential(*service, credentials))
        return Fail(std::string("no ") + missing
            + " for this service in the settings (enter it in the window's 外调接口 settings, then try again)");

    // HTTP is set up once, before the first request the loop makes.
    http::InitHttp();
    ProgressDisplay progress("rewrite", "kestrune-courier rewrite", arguments.quiet, kPlainProgressSeconds);
    // The status line counts files; ShowFailures adds a failure count to it.
    progress.SetTotal(static_cast<int64_t>(files.size()), "个文件");
    progress.ShowFailures();
    size_t written = 0;
    std::vector<std::string> failures;
    // Files whose results come back under one title are written side by side, never over each other.
    std::set<std::string> writtenNames;
    for (size_t k = 0; k < files.size(); ++k) {
        const services::BatchFileResult result
            = services::ProcessBatchFile(files[k], *service, credentials, &writtenNames);
        // Each written path is flushed at once, so a program reading a pipe sees it as soon as it
        // exists.
        if (result.written) {
            ++written;
            std::printf("%s\n", text::ToUtf8(result.outputPath).c_str());
            std::fflush(stdout);
        } else {
            // An empty answer means the service gave none or the write failed, so a fixed
            // explanation takes its place.
            const std::string answer = result.lastAnswer.empty() ? std::string("没有回答，或者结果文件无法写入")
                                                                 : text::ToUtf8(result.lastAnswer);
            // Failures are held back and printed after progress.Finish, so they do not break into
            // the status line.
            failures.push_back(text::ToUtf8(files[k]) + ": " + answer);
            progress.AddFailures();
        }
        // Called once per file, success or failure, so the count reaches the total set above.
        progress.Add();
    }
    progress.Finish();
    for (const std::string& failure : failures)
        std::fprintf(stderr, "kestrune-courier rewrite: 失败：%s\n", failure.c_str());
    // Status 1 when even one file failed, however many were written.
    return failures.empty() ? 0 : 1;
}

} // namespace

// extern gives this const object external linkage, so the command table defined elsewhere can name
// it.
extern const Command kRewriteCommand = {"rewrite", kRewriteSummary, RewriteCommand, Describe};

} // namespace kc::app
