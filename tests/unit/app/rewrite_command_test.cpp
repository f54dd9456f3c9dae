// The rewrite command as a process against the fake services: a folder's files written under the
// service's subfolder, one failure reported with the service's answer, and bad input.
#include "config/config_store.h"
#include "support/courier_process.h"
#include "support/fake_text_services.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

namespace {

using kc::test::Courier;

// Writes a settings file with both 5118 keys and a folder of three files, then runs the command
// twice: over the folder with the smart-rewrite service, and over a.txt alone with the word
// service.
TEST(RewriteCommand, WritesEachResultBesideItsFileAndNamesTheFailures)
{
    kc::test::FakeTextServices fake; // its addresses reach the child through the environment
    ASSERT_TRUE(fake.IsRunning());
    kc::test::TempDir home;
    kc::config::ConfigStore store;
    store.Open(kc::text::InternalPath(home.File("Kestrune Courier.ini")), kc::config::OpenMode::InMemory);
    store.SelectSection(KC_TEXT("外调接口"));
    // The smart-rewrite service gets key 'k5118'; the word service gets 'other', which the fake
    // answers with an error.
    store.WriteText(KC_TEXT("编辑框5118智能原创APIKey"), "k5118");
    store.WriteText(KC_TEXT("编辑框5118分词APIKey"), "other");
    ASSERT_TRUE(store.Save());
    const auto folder = home.Path() / "articles";
    std::filesystem::create_directories(folder);
    // a.txt is written in the internal encoding, b.htm as a UTF-8 byte-order mark followed by
    // UTF-8 text.
    kc::test::WriteFileBytes(folder / "a.txt", kc::text::FromUtf8("正文一"));
    kc::test::WriteFileBytes(folder / "b.htm", "\xEF\xBB\xBF" + std::string("正文二"));
    kc::test::WriteFileBytes(folder / "c.doc", "left out");

    // The 5118-rewrite service reads its key from the 5118智能原创 entry, as the missing-key test
    // below also shows.
    Courier courier({"rewrite", "--home", home.Path().string(), "--service", "5118-rewrite", folder.string()});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    // Results go to a subfolder named for the service, each under its file's name prefixed with 改;
    // they equal the input bytes, and b.htm keeps its byte-order mark.
    const auto out = folder / "5118智能原创";
    EXPECT_EQ(kc::test::ReadFileBytes(out / "改a.txt"), kc::text::FromUtf8("正文一"));
    EXPECT_EQ(kc::test::ReadFileBytes(out / "改b.htm"), "\xEF\xBB\xBF" + std::string("正文二"));
    // Each written file is printed on its own line.
    EXPECT_NE(courier.out.find("改a.txt\n"), std::string::npos) << courier.out;

    // The word service's key is wrong: each file fails with the service's answer.
    Courier words({"rewrite", "--home", home.Path().string(), "--service", "5118-words", "--target", "body",
        (folder / "a.txt").string()});
    // A failed file gives status 1, not the 2 of unusable input.
    EXPECT_EQ(words.Wait(), 1);
    EXPECT_NE(words.err.find("失败："), std::string::npos) << words.err;
    EXPECT_NE(words.err.find("key error"), std::string::npos) << words.err;
    // Its only file failed, so no output subfolder is created for this service.
    EXPECT_FALSE(std::filesystem::exists(folder / "5118分词"));
}

// Each case exits 2 and prints its own message on standard error; the home folder holds an empty
// settings file.
TEST(RewriteCommand, UnusableInput)
{
    kc::test::TempDir home;
    kc::test::WriteFileBytes(home.File("Kestrune Courier.ini"), "");
    const std::string dir = home.Path().string();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"rewrite", "--home", dir, dir}, "--service is needed"},
        {{"rewrite", "--home", dir, "--service", "google", dir},
            "--service: 'google' is not baidu, iflytek, 5118-words or 5118-rewrite"},
        {{"rewrite", "--home", dir, "--service", "baidu"}, "name the folder"},
        {{"rewrite", "--home", dir, "--service", "baidu", "--target", "all", dir},
            "--target: 'all' is not title, body or both"},
        {{"rewrite", "--home", dir, "--service", "baidu", dir + "/missing"}, "no such folder"},
    };
    // The case's message doubles as the label when its status check fails.
    for (const auto& c : cases) {
        Courier courier(c.args);
        EXPECT_EQ(courier.Wait(), 2) << c.says;
        EXPECT_NE(courier.err.find(c.says), std::string::npos) << courier.err;
    }
}

// No fake text services run here and the settings file is empty, so every service lacks its key;
// the message names the missing field and the service, and status 2 shows the refusal came before
// any request could fail.
TEST(RewriteCommand, AServiceWithoutItsKeyIsRefusedBeforeAnyRequest)
{
    kc::test::TempDir home;
    kc::test::WriteFileBytes(home.File("Kestrune Courier.ini"), "");
    // A file with a title line and a body line, so the folder named on the command line is not
    // empty.
    kc::test::WriteFileBytes(home.File("a.txt"), "title\r\nbody");
    const struct {
        const char* service;
        const char* says;
    } cases[] = {
        {"baidu", "no APPID (百度分词)"},
        {"iflytek", "no APPID (讯飞提词)"},
        {"5118-words", "no APIKey (5118提词)"},
        {"5118-rewrite", "no APIKey (5118智能原创)"},
    };
    for (const auto& c : cases) {
        Courier courier({"rewrite", "--home", home.Path().string(), "--service", c.service, home.Path().string()});
        // Status 2, as for other unusable input, rather than the 1 of a failed request.
        EXPECT_EQ(courier.Wait(), 2) << c.service;
        EXPECT_NE(courier.err.find(c.says), std::string::npos) << courier.err;
    }
}

} // namespace
