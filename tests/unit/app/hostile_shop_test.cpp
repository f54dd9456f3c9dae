// A run against a shop that answers as a hostile one would: the request's secrets quoted back in each form a back
// end might escape them in, scripts in its refusals, control characters in what it says and in the user names,
// names too long for a file. What each file the run wrote holds is checked; a secret planted in every answer is
// found in none of them, nor in what the commands print.
#include "config/config_store.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "text/entities.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kc::text::FromUtf8;

// The secrets of the settings, as UTF-8: passwords and security codes of the sites, the search engine's token.
const std::string kPasswordA = "Pw 7f3+K9/秘密#x";
const std::string kCodeA = "S&c=8z 码!";
const std::string kPasswordB = "Qx 5%k'<中>\"zz";
const std::string kCodeB = "code-B-77q";
const std::string kToken = "Tok-55aa+bb/cc";

std::vector<std::string> Secrets()
{
    return {kPasswordA, kCodeA, kPasswordB, kCodeB, kToken};
}

std::string Percent(const std::string& bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || c == '.'
            || c == '-' || c == '_') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

std::string HtmlEscaped(const std::string& text)
{
    return kc::text::EscapeHtml(text);
}

// JSON's form of a UTF-8 text: quotes, backslashes and slashes escaped, every character beyond ASCII as \uXXXX.
std::string JsonEscaped(const std::string& utf8)
{
    const std::string units = kc::text::ConvertCharset(utf8, "UTF-8", "UTF-16BE");
    std::string out;
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const unsigned unit = (static_cast<unsigned char>(units[i]) << 8) | static_cast<unsigned char>(units[i + 1]);
        if (unit == '"' || unit == '\\' || unit == '/') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unit);
            out += escape;
        }
    }
    return out;
}

// Every form a secret can come back in: as UTF-8 and as GBK, percent-encoded (both cases, GBK, twice), HTML- and
// JSON-escaped.
std::vector<std::string> FormsOf(const std::string& secret)
{
    const std::string gbk = FromUtf8(secret);
    std::set<std::string> forms = {secret, gbk, Percent(secret, true), Percent(secret, false), Percent(gbk, true),
        Percent(Percent(secret, true), true), HtmlEscaped(secret), JsonEscaped(secret)};
    return {forms.begin(), forms.end()};
}

const std::string kScript = "<script>alert(document.cookie)</script><img src=x onerror=\"alert(2)\">";
const std::string kControls = "\x1b]0;pwned\x07\x1b[2J\xc2\x9b";

// What a careless shop quotes back: the request as it came, every secret in every form, a script, control
// characters.
std::string Echo(const kc::test::RecordedRequest& request)
{
    std::string text
        = "<pre>" + request.method + " " + request.path + "?" + request.query + "\n" + request.body + "</pre>";
    for (const std::string& secret : Secrets()) {
        for (const std::string& form : FormsOf(secret)) {
            if (form != FromUtf8(secret) || form == secret)
                text += "<p>" + form + "</p>";
        }
    }
    return text + kScript + kControls;
}

kc::test::FakeAnswer Html(std::string body, int status = 200)
{
    return kc::test::FakeAnswer::Text(std::move(body), status).WithHeader("Content-Type", "text/html; charset=utf-8");
}

// The shop's refusal: its message page, the message quoting the secrets, then the whole echo.
kc::test::FakeAnswer Refusal(const kc::test::RecordedRequest& request)
{
    std::string message = "拒绝 password=" + kPasswordA + " " + Percent(kPasswordB, true) + " "
        + HtmlEscaped(kPasswordB) + " " + JsonEscaped(kCodeA) + " " + kToken + " " + kControls + kScript;
    return Html("<html><head><title>系统信息</title></head><body><table><tr><td style=\"font-size: 14px; "
                "font-weight: bold\">"
        + message + "</td></tr></table>" + Echo(request) + "</body></html>");
}

class HostileShop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_shop.IsRunning());
        const std::string port = std::to_string(m_shop.Port());
        m_longPath = std::string(280, 'd');
        // Site 1 is refused its login; sites 2 and 3 get in, and have one article refused and one accepted.
        m_shop.On("/bad/privilege.php", [](const kc::test::RecordedRequest& request) {
            return Html("<html><head><title>ECSHOP 管理中心</title></head><body>" + Echo(request)
                + "<form><input type=\"password\" name=\"password\"><input name=\"act\" value=\"signin\"></form>"
                  "</body></html>");
        });
        for (const std::string& admin : {std::string("/good"), "/" + m_longPath + "/long"}) {
            m_shop.On(admin + "/privilege.php", [](const kc::test::RecordedRequest& request) {
                return Html(
                    "<html><head><title>ECSHOP 管理中心</title></head><body>" + Echo(request) + "</body></html>");
            });
            m_shop.On(admin + "/article.php", [port](const kc::test::RecordedRequest& request) {
                if (request.method != "POST")
                    return Html("<html><body><table id=\"list-table\"><tr><td>" + Echo(request)
                        + "</td></tr></table></body></html>");
                if (request.body.find("ok-") == std::string::npos)
                    return Refusal(request);
                return Html("<html><body>添加成功" + Echo(request) + "<script>push_zzbaidu('http://127.0.0.1:" + port
                    + "/article.php?id=9&p=" + Percent(kPasswordB, true) + "&q=" + kCodeB
                    + "');</script></body></html>");
            });
        }
        m_shop.On("/baidu/urls", [](const kc::test::RecordedRequest& request) {
            return kc::test::FakeAnswer::Text("{\"error\":401,\"message\":\"token " + JsonEscaped(kToken) + " " + kToken
                    + " is invalid; " + JsonEscaped(Echo(request)) + "\"}",
                401)
                .WithHeader("Content-Type", "application/json");
        });
        WriteHome();
    }

    fs::path Home() const { return m_dir.Path() / "home"; }

    void WriteHome()
    {
        const std::string domain = "127.0.0.1:" + std::to_string(m_shop.Port());
        struct SiteSpec {
            std::string domain, admin, user, password, code, folder;
            bool firstLineTitle;
        };
        const SiteSpec specs[] = {
            {domain, "bad", "alice", kPasswordA, kCodeA, "a", false},
            {domain, "good", "bob\x1b]0;x\x07", kPasswordB, kCodeB, "b", false},
            {domain + "/" + m_longPath, "long", std::string(300, 'u'), kPasswordB, kCodeB, "c", true},
        };
        kc::sites::SiteList list;
        for (const SiteSpec& spec : specs) {
            const fs::path folder = Home() / "articles" / spec.folder;
            fs::create_directories(folder);
            if (spec.firstLineTitle) {
                // Titles of 9,000 bytes in UTF-8, one of them with control characters.
                std::string title;
                for (int i = 0; i < 3000; ++i)
                    title += "长";
                kc::test::WriteFileBytes(folder / "1.txt", FromUtf8(title + " ok-c\r\n正文"));
                kc::test::WriteFileBytes(folder / "2.txt", FromUtf8(title + " no-c" + kControls + "\r\n正文"));
            } else {
                kc::test::WriteFileBytes(folder / "ok-one.txt", "Body one");
                kc::test::WriteFileBytes(folder / "refused-two.txt", "Body two");
            }
            kc::sites::SiteConfig site;
            site.enabled = true;
            site.domain = spec.domain;
            site.adminDir = spec.admin;
            site.user = FromUtf8(spec.user);
            site.password = FromUtf8(spec.password);
            site.securityCode = FromUtf8(spec.code);
            site.siteEncoding = 0;
            site.articleDir = kc::text::InternalPath(folder);
            site.fileFilter = "*.txt";
            site.categoryIds = "4";
            site.firstLineTitle = spec.firstLineTitle;
            list.Append(site);
        }
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(Home() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        store.SelectSection(FromUtf8("外调接口"));
        store.WriteBool(FromUtf8("选择框百度推送"), true);
        store.WriteText(FromUtf8("编辑框百度推送Token"), FromUtf8(kToken));
        ASSERT_TRUE(store.Save());
    }

    // Runs a command of the program on the run directory and keeps what it printed.
    kc::test::CourierResult Courier(std::vector<std::string> args)
    {
        args.insert(args.begin() + 1, {"--home", Home().string()});
        kc::test::CourierResult result = kc::test::RunCourier(args);
        m_printed[args[0] + (args.size() > 3 ? " " + args[3] : "")] = result.out + result.err;
        return result;
    }

    // Every file the program made in the run directory, with its bytes.
    std::map<fs::path, std::string> WrittenFiles() const
    {
        std::map<fs::path, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Home())) {
            const fs::path relative = fs::relative(entry.path(), Home());
            if (relative == "Kestrune Courier.ini" || *relative.begin() == "articles")
                continue;
            files[relative] = entry.is_regular_file() ? kc::test::ReadFileBytes(entry.path()) : std::string("<dir>");
        }
        return files;
    }

    kc::test::FakeHttpServer m_shop;
    std::string m_longPath;
    kc::test::TempDir m_dir;
    std::map<std::string, std::string> m_printed;
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(HostileShop, NothingTheShopSendsLeaksASecretRunsAScriptOrLosesAFile)
{
    // Whatever the umask, what the program creates there is its owner's alone.
    const mode_t mask = ::umask(0);
    ::setenv("KC_BAIDU_PUSH_URL", m_shop.Url("/baidu/urls").c_str(), 1);
    const kc::test::CourierResult run = Courier({"run", "--json", "--no-retry", "--access-method", "2"});
    const kc::test::CourierResult push = Courier({"push", "--json"});
    const kc::test::CourierResult text = Courier({"run", "--no-retry", "--access-method", "2"});
    Courier({"history", "--json"});
    Courier({"history", "--report"});
    ::unsetenv("KC_BAIDU_PUSH_URL");
    ::umask(mask);
    EXPECT_LE(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("\"published\":1"), std::string::npos) << run.out;

    const std::map<fs::path, std::string> files = WrittenFiles();
    // The grep: each secret, in each of its forms, in every file the commands wrote and everything they printed.
    size_t found = 0;
    for (const std::string& secret : Secrets()) {
        for (const std::string& form : FormsOf(secret)) {
            for (const auto& [path, bytes] : files) {
                const size_t here = Occurrences(bytes, form);
                found += here;
                EXPECT_EQ(here, 0u) << secret << " as '" << form << "' in " << path;
            }
            for (const auto& [command, printed] : m_printed) {
                const size_t here = Occurrences(printed, form);
                found += here;
                EXPECT_EQ(here, 0u) << secret << " as '" << form << "' printed by " << command;
            }
        }
    }
    std::printf("secrets found in %zu files and %zu outputs: %zu\n", files.size(), m_printed.size(), found);

    // What each file holds.
    struct Expectation {
        const char* what; // the start of the file's path
        bool failurePage; // the shop's answer kept behind the line that lets nothing of it run
        bool ourPage; // a page the program made: the shop's words in it escaped
        size_t atLeast; // files of this kind
    };
    const Expectation expectations[] = {
        {"登录失败.htm", true, false, 1},
        {"更新失败.htm", true, false, 1},
        {"更新失败记录/", true, false, 2},
        {"更新报告/", false, true, 2},
        {"日志/", false, false, 1},
        {"文章地址/", false, false, 2},
    };
    for (const Expectation& e : expectations) {
        size_t count = 0;
        for (const auto& [path, bytes] : files) {
            if (!path.string().starts_with(e.what) || bytes == "<dir>")
                continue;
            ++count;
            // A name the program made from a label or a title fits in a file name, and holds no control character.
            EXPECT_LE(path.filename().native().size(), 200u) << path;
            EXPECT_EQ(path.filename().native().find_first_of("\x1b\x07"), std::string::npos) << path;
            if (e.failurePage) {
                EXPECT_TRUE(bytes.starts_with("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                                              "'none'; script-src 'none';"))
                    << path;
            }
            if (e.ourPage) {
                EXPECT_EQ(bytes.find("<script>alert"), std::string::npos) << path;
                EXPECT_EQ(bytes.find("onerror=\"alert"), std::string::npos) << path;
            }
            if (!e.failurePage) {
                // Control characters from the shop and the names are shown, not acted on.
                EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << path;
                EXPECT_EQ(bytes.find('\x07'), std::string::npos) << path;
            }
        }
        EXPECT_GE(count, e.atLeast) << e.what;
    }
    // The addresses the shop gave are kept with their secrets hidden, for both sites that published (the one
    // with the 300-character domain too).
    size_t addressFiles = 0;
    for (const auto& [path, bytes] : files) {
        if (path.string().starts_with("文章地址/") && bytes != "<dir>") {
            ++addressFiles;
            EXPECT_NE(bytes.find("/article.php?id=9&p=***&q=***"), std::string::npos) << path << bytes;
        }
    }
    EXPECT_GE(addressFiles, 2u);
    // Modes: folders 0700, files 0600, under umask 000.
    for (const auto& entry : fs::recursive_directory_iterator(Home())) {
        const fs::path relative = fs::relative(entry.path(), Home());
        if (relative == "Kestrune Courier.ini" || *relative.begin() == "articles")
            continue;
        struct stat info { };
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0700u : 0600u) << relative;
    }
    // What the commands print: control characters escaped, nothing raw.
    for (const auto& [command, printed] : m_printed) {
        EXPECT_EQ(printed.find('\x1b'), std::string::npos) << command;
        EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos) << command;
    }
    EXPECT_NE(text.out.find("bob\\x1b]0;x\\x07"), std::string::npos) << text.out;
    EXPECT_NE(run.out.find("\\u001b"), std::string::npos) << run.out;
    EXPECT_EQ(push.status, 1) << push.err;
}

} // namespace
