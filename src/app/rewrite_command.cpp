// The rewrite command: the service window's batch over a folder (or one file) without the window.
#include "app/command_checks.h"
#include "app/commands.h"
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

const char* const kRewriteHelp
    = "Usage: kestrune-courier rewrite --service baidu|iflytek|5118-words|5118-rewrite\n"
      "                                [--target title|body|both] [--filter PATTERNS] [--home DIR] FOLDER|FILE\n\n"
      "Runs an outside text service over every matching file of FOLDER (or over FILE), with the credentials\n"
      "and choices the service settings window saved in the run directory's settings file, and writes each\n"
      "result beside its file: FOLDER/<service>/<title>.<extension>, in the file's own encoding. The title is\n"
      "the file's name without its extension, as the service changed it.\n\n"
      "Options:\n"
      "  --service S    baidu (segmentation), iflytek (keywords), 5118-words (core words) or 5118-rewrite\n"
      "  --target T     what the word services work on and replace: title, body or both (default: as saved)\n"
      "  --filter P     file patterns separated by | (default \"*.txt|*.htm|*.html\")\n"
      "  --home DIR     run directory (default: KESTRUNE_HOME, else as kestrune-courier --help says)\n"
      "  --help         show this help\n\n"
      "Each file written is printed on standard output; progress and one line per failed file, with the\n"
      "service's answer, go to standard error. The services' addresses can be changed with KC_BAIDU_AIP_URL,\n"
      "KC_IFLYTEK_URL and KC_5118_URL.\n\n"
      "Exit status: 0 when every file was written, 1 when some were not, 2 for unusable input.\n";

// The first credential the service needs that the settings leave empty, named as its box is; null when
// there is none. Without it every file would fail with the service's refusal, one request each.
const char* MissingCredential(services::TextService service, const services::ServiceCredentials& credentials)
{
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
    return nullptr;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier rewrite: %s\n", message.c_str());
    return 2;
}

int RewriteCommand(const std::vector<std::string>& args)
{
    std::optional<std::string> home;
    std::optional<services::TextService> service;
    std::optional<int> target;
    std::string filter = "*.txt|*.htm|*.html";
    std::optional<std::string> input;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kRewriteHelp, stdout);
            return 0;
        }
        if (arg.rfind("--", 0) != 0) {
            if (input)
                return Fail("one folder or file at a time (try --help)");
            input = arg;
            continue;
        }
        if (arg != "--home" && arg != "--service" && arg != "--target" && arg != "--filter")
            return Fail("unknown option '" + arg + "' (try --help)");
        if (i + 1 >= args.size())
            return Fail(arg + " needs a value (try --help)");
        const std::string& value = args[++i];
        if (arg == "--home") {
            home = value;
        } else if (arg == "--filter") {
            filter = value;
        } else if (arg == "--service") {
            if (value == "baidu")
                service = services::TextService::kBaidu;
            else if (value == "iflytek")
                service = services::TextService::kIflytek;
            else if (value == "5118-words")
                service = services::TextService::kCoreWords;
            else if (value == "5118-rewrite")
                service = services::TextService::kRewrite;
            else
                return Fail("--service is baidu, iflytek, 5118-words or 5118-rewrite, not '" + value + "'");
        } else if (value == "title" || value == "body" || value == "both") {
            target = value == "title" ? services::kTargetTitle
                : value == "body"     ? services::kTargetBody
                                      : services::kTargetBoth;
        } else {
            return Fail("--target is title, body or both, not '" + value + "'");
        }
    }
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
    if (target)
        credentials.baiduTarget = credentials.iflytekTarget = credentials.coreWordsTarget = *target;

    const std::string path = text::FromUtf8(std::filesystem::absolute(*input).string());
    std::vector<std::string> files;
    std::error_code ignored;
    if (std::filesystem::is_directory(text::NativePath(path), ignored))
        articles::ArticleSource::ScanFolder(path, text::FromUtf8(filter), files);
    else if (std::filesystem::is_regular_file(text::NativePath(path), ignored))
        files.push_back(path);
    else
        return Fail("no such folder or file: '" + *input + "'");
    if (files.empty()) {
        std::fprintf(
            stderr, "kestrune-courier rewrite: no file in '%s' matches '%s'\n", input->c_str(), filter.c_str());
        return 0;
    }

    if (const char* missing = MissingCredential(*service, credentials))
        return Fail(std::string("no ") + missing
            + " for this service in the settings (enter it in the window's 外调接口 settings, then try again)");

    http::InitHttp();
    size_t written = 0;
    std::vector<std::string> failures;
    // Files whose results come back under one title are written side by side, never over each other.
    std::set<std::string> writtenNames;
    for (size_t k = 0; k < files.size(); ++k) {
        const services::BatchFileResult result
            = services::ProcessBatchFile(files[k], *service, credentials, &writtenNames);
        if (result.written) {
            ++written;
            std::printf("%s\n", text::ToUtf8(result.outputPath).c_str());
            std::fflush(stdout);
        } else {
            const std::string answer = result.lastAnswer.empty()
                ? std::string("no answer, or the file could not be written")
                : text::ToUtf8(result.lastAnswer);
            failures.push_back(text::ToUtf8(files[k]) + ": " + answer);
        }
        std::fprintf(stderr, "kestrune-courier rewrite: %zu of %zu files, %zu written\n", k + 1, files.size(), written);
    }
    for (const std::string& line : failures)
        std::fprintf(stderr, "kestrune-courier rewrite: failed: %s\n", line.c_str());
    return failures.empty() ? 0 : 1;
}

} // namespace

extern const Command kRewriteCommand = {
    "rewrite", "an outside text service over the files of a folder (segmentation, keywords, rewrite)", RewriteCommand};

} // namespace kc::app
