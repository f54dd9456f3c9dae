// The demo-shop command: serves the sandbox shop on a loopback address until Ctrl-C or SIGTERM.
#include "app/command_line.h"
#include "app/commands.h"

#include "ecshop/sandbox/sandbox_shop.h"
#include "text/text_encoding.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace kc::app {

namespace {

// One-line summary shared by the help header built in RunDemoShop and the command table entry at
// the end of the file.
const char* const kDemoShopSummary = "serve the sandbox shop on 127.0.0.1 for tests and demos";

const char* const kDemoShopDescription
    = "Serves an EcShop-compatible back end and shop front end on a loopback address for tests and\n"
      "demos, prints its addresses and credentials, and runs until Ctrl-C or SIGTERM.\n";

// Both bad option values found after parsing and a failed start end the command through this, with
// status 2.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier demo-shop: %s\n", message.c_str());
    return 2;
}

// Only text that strtod consumes whole and that lies in [0, 1] passes: "0.25" gives 0.25, while
// "1.5", "0.5x" and "nan" give nullopt, since a NaN fails both comparisons.
std::optional<double> ParseShare(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value;
}

// Command-line text is UTF-8 here; the shop takes internal text.
std::string Internal(const std::string& utf8)
{
    // An empty conversion result is taken as failure and the UTF-8 bytes are passed on unchanged;
    // empty input simply comes back empty.
    std::string converted = text::ConvertCharset(utf8, "UTF-8", text::kInternalCharset);
    return converted.empty() ? utf8 : converted;
}

std::string Printable(const std::string& internal)
{
    // Same fallback as Internal, in the other direction, so the banner still shows something when
    // conversion fails.
    std::string converted = text::ConvertCharset(internal, text::kInternalCharset, "UTF-8");
    return converted.empty() ? internal : converted;
}

// Every handler captures options by reference, so options must outlive the Parse call made on this
// line.
void Define(CommandLine& line, ecshop::SandboxOptions& options)
{
    line.Usage("[OPTIONS]");
    line.Description(kDemoShopDescription);
    line.Value(
        "--host", "ADDRESS", ValueKind::kText,
        [&options](const std::string& value) {
            options.host = value;
            return std::string();
        },
        "loopback address to listen on, 127.x.y.z (default 127.0.0.1)");
    line.Number(
        "--port", "N", 1, 65535, [&options](long n) { options.port = static_cast<int>(n); },
        "port to listen on (default: any free port)");
    line.Value(
        "--encoding", "E", ValueKind::kChoice,
        [&options](const std::string& value) -> std::string {
            if (value == "gbk" || value == "GBK")
                options.encoding = ecshop::SandboxEncoding::kGbk;
            else if (value == "utf-8" || value == "UTF-8" || value == "utf8")
                options.encoding = ecshop::SandboxEncoding::kUtf8;
            else
                return "'" + value + "' is not gbk or utf-8";
            return {};
        },
        "gbk or utf-8 (default utf-8)");
    // OptionsBack is the option added just before, so the choices attach to --encoding; the
    // handler still also accepts "GBK" and "utf8".
    line.OptionsBack().choices = {"gbk", "utf-8"};
    line.Value(
        "--article-answer", "A", ValueKind::kChoice,
        [&options](const std::string& value) -> std::string {
            if (value == "2.7.3")
                options.articleAnswer = ecshop::SandboxArticleAnswer::kPlain;
            else if (value == "address")
                options.articleAnswer = ecshop::SandboxArticleAnswer::kWithAddress;
            else
                return "'" + value + "' is not 2.7.3 or address";
            return {};
        },
        "the answer to an added article: 2.7.3 (names no article; default) or address (a later release's, with its "
        "address)");
    line.OptionsBack().choices = {"2.7.3", "address"};
    line.Value(
        "--admin-dir", "DIR", ValueKind::kText,
        [&options](const std::string& value) -> std::string {
            // Leading and trailing slashes are stripped, so "/shop/admin/" becomes "shop/admin",
            // and "///" becomes empty and is refused.
            std::string dir = value;
            while (!dir.empty() && dir.front() == '/')
                dir.erase(0, 1);
            while (!dir.empty() && dir.back() == '/')
                dir.pop_back();
            if (dir.empty())
                return "needs a directory name";
            options.adminDir = dir;
            return {};
        },
        "administration directory (default admin)");
    // Makes a handler bound to one field, converting the UTF-8 argument to internal text through
    // Internal before storing it.
    const auto internal = [](std::string& target) {
        return [&target](const std::string& value) {
            target = Internal(value);
            return std::string();
        };
    };
    line.Value("--user", "U", ValueKind::kText, internal(options.user), "administrator name (default admin)");
    line.Value(
        "--password", "P", ValueKind::kText, internal(options.password), "administrator password (default admin123)");
    line.Value("--security-code", "C", ValueKind::kText, internal(options.securityCode),
        "require this security code at login (default: none)");
    line.Flag("--captcha", options.captcha, "require the login captcha (shown on the login page)");
    // The upper bound keeps the long within a signed 32-bit range before the cast to uint32.
    line.Number(
        "--seed", "N", 0, 0x7FFFFFFF, [&options](long n) { options.seed = static_cast<std::uint32_t>(n); },
        "seed of the random faults (default 1)");
    line.Group("Faults (SHARE is a fraction from 0 to 1 of the requests)");
    // Makes a handler bound to one fault fraction; a refused value returns a message and leaves
    // the field untouched.
    const auto share = [](double& target) {
        return [&target](const std::string& value) -> std::string {
            const auto parsed = ParseShare(value);
            if (!parsed)
                return "'" + value + "' is not a fraction from 0 to 1";
            target = *parsed;
            return {};
        };
    };
    line.Value("--error-share", "SHARE", ValueKind::kNumber, share(options.faults.errorShare), "answer 500");
    line.Value(
        "--garbage-share", "SHARE", ValueKind::kNumber, share(options.faults.garbageShare), "answer random bytes");
    line.Value("--reset-share", "SHARE", ValueKind::kNumber, share(options.faults.resetShare),
        "close the connection half-way through the answer");
    line.Value("--hang-share", "SHARE", ValueKind::kNumber, share(options.faults.hangShare),
        "send nothing for --hang-ms, then close");
    line.Value(
        "--delay-share", "SHARE", ValueKind::kNumber, share(options.faults.delayShare), "answer after --delay-ms");
    line.Number(
        "--hang-ms", "N", 0, 3600000, [&options](long n) { options.faults.hangMs = static_cast<int>(n); },
        "(default 150000)");
    line.Number(
        "--delay-ms", "N", 0, 3600000, [&options](long n) { options.faults.delayMs = static_cast<int>(n); },
        "(default 2000)");
}

void Describe(CommandLine& line)
{
    // Hold gives the options the line's own lifetime, so the options can be defined and described
    // without a run and without dangling captures.
    Define(line, line.Hold<ecshop::SandboxOptions>());
}

int RunDemoShop(const std::vector<std::string>& args)
{
    CommandLine line("demo-shop", kDemoShopSummary);
    ecshop::SandboxOptions options;
    Define(line, options);
    // A status here means parsing has already ended the command, through an error or a help
    // request, and it is returned as the exit code.
    if (const auto status = line.Parse(args))
        return *status;

    // Block the stop signals before the server threads exist, so they inherit the mask and this
    // thread alone receives them through sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ecshop::SandboxShop shop(options);
    if (!shop.Start()) {
        // The mask is lifted again so the caller's thread does not keep SIGINT and SIGTERM blocked
        // after a failed start.
        pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        const std::string where = options.host + (options.port > 0 ? ":" + std::to_string(options.port) : "");
        // rfind at position 0 is a prefix test; a host without "127." gets the more specific
        // message instead of the generic listen failure.
        if (options.host.rfind("127.", 0) != 0)
            return Fail("--host must be a loopback address (127.x.y.z), not '" + options.host + "'");
        return Fail("cannot listen on " + where + " (address not available or port taken)");
    }
    // User names and passwords are stored as internal text, so they pass through Printable before
    // printing; the URLs are printed as the shop returns them.
    std::printf("沙盒网店（%s）运行中。\n"
                "  网店：  %s/\n"
                "  后台：  %s/privilege.php\n"
                "  用户：  %s\n"
                "  密码：  %s\n",
        options.encoding == ecshop::SandboxEncoding::kGbk ? "GBK" : "UTF-8", shop.ShopUrl().c_str(),
        shop.AdminUrl().c_str(), Printable(options.user).c_str(), Printable(options.password).c_str());
    if (!options.securityCode.empty())
        std::printf("  安全码：%s\n", Printable(options.securityCode).c_str());
    // The captcha code is printed only when --captcha is set, taken as it stands from options.
    if (options.captcha)
        std::printf("  验证码：%s\n", options.captchaCode.c_str());
    std::printf("按 Ctrl-C 停止。\n");
    // Flushed before blocking, so a reader on a pipe sees the addresses while the shop runs.
    std::fflush(stdout);

    int received = 0;
    // Blocks until SIGINT or SIGTERM is pending; because they are blocked in every thread, none is
    // delivered asynchronously, and the shop is then stopped in order.
    sigwait(&stopSignals, &received);
    shop.Stop();
    std::printf("已停止。\n");
    return 0;
}

} // namespace

// Registers the command under its name with its runner and the Describe hook used to list its
// options.
extern const Command kDemoShopCommand = {"demo-shop", kDemoShopSummary, RunDemoShop, Describe};

} // namespace kc::app
