// Site records in a settings store: section and key layout, defaults, number forms, appending loads, copies.
#include "sites/site_list.h"

#include "config/config_store.h"
#include "http/http_client.h"
#include "text/literal.h"

#include "support/fake_http_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <type_traits>

namespace {

using kc::config::ConfigStore;
using kc::config::OpenMode;
using namespace kc::sites;
using kc::test::ReadFileBytes;
using kc::test::TempDir;
using kc::test::WriteFileBytes;

// Converts a UTF-8 literal to the internal encoding through FromUtf8; every key and value written
// to a test file goes through it so the bytes match what LoadSites reads.
std::string Gbk(const std::string& utf8)
{
    return kc::text::FromUtf8(utf8);
}

// A field of a record as UTF-8 text: texts as they are, numbers in decimal, bools as "true"/"false".
using Getter = std::function<std::string(const SiteConfig&)>;

// Builds a Getter from a pointer to a member; the branch is picked at compile time by the field's
// type, so one table can hold text, bool, float and int fields.
template <class T> Getter Of(T SiteConfig::*member)
{
    return [member](const SiteConfig& site) -> std::string {
        const T& value = site.*member;
        if constexpr (std::is_same_v<T, std::string>) {
            return kc::text::ToUtf8(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, float>) {
            // %g keeps six significant digits, so 0.01f prints as 0.01 and 1e-3 as 0.001, matching
            // the table's texts.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
            return buffer;
        } else {
            // Any other field type is taken as an integer and written in plain decimal, such as -1
            // for goodsMode.
            return std::to_string(value);
        }
    };
}

// Every persisted key of a site section in the file's order: a stored text (canonical form), the field it
// loads as, and that field of a site whose key is absent.
struct KeyCase {
    const char* key;
    const char* stored;
    const char* loaded;
    const char* absent;
    Getter field;
};

// Built once on first call and shared by every test. Its order is the order SaveSites writes keys,
// which the byte-for-byte comparisons rely on. List data stored with ┊*┊ between items loads with
// CRLF between them, and bools are stored as 真.
const std::vector<KeyCase>& SiteKeys()
{
    static const std::vector<KeyCase> keys = {
        {"启用", "真", "true", "false", Of(&SiteConfig::enabled)},
        {"用户", "管理员甲", "管理员甲", "", Of(&SiteConfig::user)},
        {"密码", "密码 1=2", "密码 1=2", "", Of(&SiteConfig::password)},
        {"域名", "www.甲.example", "www.甲.example", "", Of(&SiteConfig::domain)},
        {"编码", "1", "1", "0", Of(&SiteConfig::siteEncoding)},
        {"目录", "后台", "后台", "dede", Of(&SiteConfig::adminDir)},
        {"安全码", "码甲", "码甲", "安全码", Of(&SiteConfig::securityCode)},
        {"HTTPS", "真", "true", "false", Of(&SiteConfig::useHttps)},
        {"关键词数据", "词一┊*┊词二", "词一\r\n词二", "", Of(&SiteConfig::keywordsSource)},
        {"关键词数1", "2", "2", "0", Of(&SiteConfig::keywordsMin)},
        {"关键词数2", "5", "5", "0", Of(&SiteConfig::keywordsMax)},
        {"关键词方式", "3", "3", "0", Of(&SiteConfig::keywordsMode)},
        {"商品ID数据", "11┊*┊12", "11\r\n12", "", Of(&SiteConfig::goodsSource)},
        {"商品ID数1", "4", "4", "0", Of(&SiteConfig::goodsMin)},
        {"商品ID数2", "6", "6", "0", Of(&SiteConfig::goodsMax)},
        {"商品ID方式", "-1", "-1", "0", Of(&SiteConfig::goodsMode)},
        {"描述摘取数1", "60", "60", "0", Of(&SiteConfig::descMin)},
        {"描述摘取数2", "120", "120", "0", Of(&SiteConfig::descMax)},
        {"作者数据", "小编", "小编", "", Of(&SiteConfig::authorsSource)},
        {"置顶", "真", "true", "false", Of(&SiteConfig::top)},
        {"推荐", "真", "true", "false", Of(&SiteConfig::recommend)},
        {"精选", "真", "true", "false", Of(&SiteConfig::featured)},
        {"随机属性", "真", "true", "false", Of(&SiteConfig::randomAttributes)},
        {"上传缩略图", "真", "true", "false", Of(&SiteConfig::uploadThumb)},
        {"提取缩略图", "真", "true", "false", Of(&SiteConfig::extractThumb)},
        {"图片本地化", "真", "true", "false", Of(&SiteConfig::localiseImages)},
        {"分类ID", "3,4", "3,4", "", Of(&SiteConfig::categoryIds)},
        {"分类选择项", "7", "7", "0", Of(&SiteConfig::categorySelected)},
        {"文章目录", "D:\\文章", "D:\\文章", "", Of(&SiteConfig::articleDir)},
        {"文件编码", "2", "2", "0", Of(&SiteConfig::fileEncoding)},
        {"文件过滤", "*.txt|*.htm", "*.txt|*.htm", "", Of(&SiteConfig::fileFilter)},
        {"更新数量", "100000", "100000", "0", Of(&SiteConfig::articleQuota)},
        {"更新间隔1", "0.01", "0.01", "0", Of(&SiteConfig::intervalMin)},
        {"更新间隔2", "0.03", "0.03", "0", Of(&SiteConfig::intervalMax)},
        {"更新后删除", "真", "true", "false", Of(&SiteConfig::deleteAfter)},
        {"首行标题", "真", "true", "false", Of(&SiteConfig::firstLineTitle)},
        {"段落标签", "真", "true", "false", Of(&SiteConfig::paragraphTags)},
        {"伪原创类型", "8", "8", "0", Of(&SiteConfig::rewriteType)},
        {"指定标题", "真", "true", "false", Of(&SiteConfig::customTitles)},
        {"指定标题数据", "标题一┊*┊标题二", "标题一\r\n标题二", "", Of(&SiteConfig::customTitlesSource)},
        {"指定标题顺序调用", "真", "true", "false", Of(&SiteConfig::customTitlesInOrder)},
        {"指定标题删除", "真", "true", "false", Of(&SiteConfig::customTitlesDelete)},
        {"关键词插入", "真", "true", "false", Of(&SiteConfig::bodyInsert)},
        {"关键词插入数据", "插入词", "插入词", "", Of(&SiteConfig::bodyInsertSource)},
        {"关键词插入次数1", "9", "9", "0", Of(&SiteConfig::bodyInsertMin)},
        {"关键词插入次数2", "10", "10", "0", Of(&SiteConfig::bodyInsertMax)},
        {"关键词插入换词", "真", "true", "false", Of(&SiteConfig::bodyInsertChange)},
        {"关键词与标签同步", "真", "true", "false", Of(&SiteConfig::bodyInsertFromTags)},
        {"尾部关键词插入", "真", "true", "false", Of(&SiteConfig::tailInsert)},
        {"尾部关键词插入数据", "尾部词", "尾部词", "", Of(&SiteConfig::tailInsertSource)},
        {"尾部关键词插入次数1", "11", "11", "0", Of(&SiteConfig::tailInsertMin)},
        {"尾部关键词插入次数2", "12", "12", "0", Of(&SiteConfig::tailInsertMax)},
        {"尾部关键词插入换词", "真", "true", "false", Of(&SiteConfig::tailInsertChange)},
        {"尾部调用文章块", "真", "true", "false", Of(&SiteConfig::tailBlocks)},
        {"尾部分块符", "\\n", "\\n", "分块符", Of(&SiteConfig::blockSeparator)},
        {"标题关键词插入", "真", "true", "false", Of(&SiteConfig::titleInsert)},
        {"标题关键词插入数据", "标题词", "标题词", "", Of(&SiteConfig::titleInsertSource)},
        {"标题关键词插入概率", "30", "30", "0", Of(&SiteConfig::titleInsertPercent)},
        {"标题关键词插入方式", "2", "2", "0", Of(&SiteConfig::titleInsertPlace)},
        {"标题关键词插入间隔", "-", "-", "：", Of(&SiteConfig::titleInsertSeparator)},
    };
    return keys;
}

// The lines of one site section holding every key of the table, in the table's order.
std::string AllKeyLines()
{
    // Each line starts with CRLF, so the text follows a section header directly and ends without a
    // line break, as SaveSites writes it.
    std::string lines;
    for (const KeyCase& c : SiteKeys())
        lines += "\r\n" + Gbk(c.key) + "=" + Gbk(c.stored);
    return lines;
}

// Writes image to s.ini, loads its sites into list (which may already hold records) and returns
// the store's image; selected, when given, receives LoadSites's result, the stored selected line.
std::string WriteAndLoad(const TempDir& dir, const std::string& image, SiteList& list, int* selected = nullptr)
{
    const auto file = dir.File("s.ini");
    WriteFileBytes(file, image);
    ConfigStore store;
    store.Open(file.string(), OpenMode::InMemory);
    const int line = LoadSites(store, list);
    if (selected)
        *selected = line;
    return store.Image();
}

// One key per pass: its field takes the loaded form and every other field must still read as
// absent, which catches a key wired to the wrong field or a field read from two keys.
TEST(SiteKeys, EveryKeyLoadsIntoItsOwnFieldAndNoOther)
{
    for (const KeyCase& only : SiteKeys()) {
        TempDir dir;
        SiteList list;
        WriteAndLoad(
            dir, Gbk("[站点配置]\r\n站点数=1\r\n[站点序号_1]\r\n") + Gbk(only.key) + "=" + Gbk(only.stored), list);
        ASSERT_EQ(list.Count(), 1u) << only.key;
        for (const KeyCase& c : SiteKeys())
            EXPECT_EQ(c.field(list.sites[0]), &c == &only ? c.loaded : c.absent) << "file key " << only.key;
    }
}

TEST(SiteKeys, AHandWrittenFileLoadsAndSavesBackByteForByte)
{
    // Foreign sections, a comment line, an unknown key inside a site and a site whose keys stand in another
    // order than the program writes them: all of it stays as it was.
    std::string reversed;
    for (auto it = SiteKeys().rbegin(); it != SiteKeys().rend(); ++it)
        reversed += "\r\n" + Gbk(it->key) + "=" + Gbk(it->stored);
    // Foreign sections, a comment, a value holding = signs and an unknown key inside a site, all
    // of which must survive a save untouched.
    const std::string image = Gbk("; kept\r\n[基本配置]\r\n选择框完成关机=真\r\n[站点配置]\r\n站点数=2\r\n现行项=1\r\n"
                                  "[站点序号_1]")
        + AllKeyLines() + Gbk("\r\n备注=手写\r\n[外调接口]\r\nkey=v==x\r\n[站点序号_2]") + reversed;
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "inibin");
    // The length is given because the literal contains a NUL; with it the string keeps the NUL and
    // the byte after it.
    const std::string tree("1|0|\xB7\xD6\xC0\xE0\r\n\x00\xFF", 12); // 分类, then bytes no text has
    // A site's tree is a file in inibin beside the settings file, named for its section, and is
    // read as raw bytes into categoryData.
    ASSERT_TRUE(WriteFileBytes(dir.Path() / "inibin" / "站点序号_1-分类数据.ibn", tree));

    const auto file = dir.File("hand.ini");
    ASSERT_TRUE(WriteFileBytes(file, image));
    ConfigStore store;
    ASSERT_TRUE(store.Open(file.string(), OpenMode::InMemory));
    SiteList list;
    // LoadSites returns the stored 现行项, 1 here.
    EXPECT_EQ(LoadSites(store, list), 1);
    ASSERT_EQ(list.Count(), 2u);
    // The second site's keys stand in reverse order, yet both load alike, so key order in the file
    // does not matter for loading.
    for (const SiteConfig& site : list.sites)
        for (const KeyCase& c : SiteKeys())
            EXPECT_EQ(c.field(site), c.loaded) << c.key;
    EXPECT_EQ(list.sites[0].categoryData, tree);
    EXPECT_EQ(list.sites[1].categoryData, "");
    // A list line shows the domain followed by the user in parentheses.
    EXPECT_EQ(list.lines[0].text, Gbk("www.甲.example(管理员甲)"));

    // The selection is set to the stored value so the saved 现行项 matches; with everything equal,
    // saving must give back the hand-written bytes.
    list.selectedLine = 1;
    ASSERT_TRUE(SaveSites(store, list));
    ASSERT_TRUE(store.Save());
    EXPECT_TRUE(ReadFileBytes(file) == image) << "the file changed";
    // Every site has its byte file, an empty one for a site without a tree.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "inibin" / "站点序号_2-分类数据.ibn"), "");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "inibin" / "站点序号_2-分类数据.ibn"));

    // The same records saved into an empty store give the program's own layout.
    TempDir other;
    ConfigStore fresh;
    fresh.Open(other.File("new.ini").string(), OpenMode::InMemory);
    // Only the first site is kept; a fresh store gets the site group and one section in the
    // table's key order, and the tree file is written beside the new file.
    list.sites.resize(1);
    list.lines.resize(1);
    list.selectedLine = 0;
    ASSERT_TRUE(SaveSites(fresh, list));
    EXPECT_EQ(fresh.Image(), Gbk("[站点配置]\r\n站点数=1\r\n现行项=0\r\n[站点序号_1]") + AllKeyLines());
    EXPECT_EQ(ReadFileBytes(other.Path() / "inibin" / "站点序号_1-分类数据.ibn"), tree);
}

TEST(SiteKeys, ADomainOrDirectoryTypedWithSchemeOrSlashesLoadsAsThePanelTakesIt)
{
    struct Case {
        const char* domain;
        const char* adminDir;
        const char* loadedDomain;
        const char* loadedAdminDir;
    };
    // Schemes, outer slashes and spaces, the full-width one at the end included, are taken off; an
    // admin directory left empty falls back to dede.
    const Case cases[] = {
        {"http://shop.example.com", "admin", "shop.example.com", "admin"},
        {"HTTPS://shop.example.com/", "/admin/", "shop.example.com", "admin"},
        {"shop.example.com/cn/", "shop/admin", "shop.example.com/cn", "shop/admin"},
        {" shop.example.com　", "/", "shop.example.com", "dede"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SiteList list;
        WriteAndLoad(dir,
            Gbk("[站点配置]\r\n站点数=1\r\n[站点序号_1]\r\n域名=") + Gbk(c.domain) + Gbk("\r\n目录=") + Gbk(c.adminDir),
            list);
        ASSERT_EQ(list.Count(), 1u) << c.domain;
        EXPECT_EQ(list.sites[0].domain, Gbk(c.loadedDomain)) << c.domain;
        EXPECT_EQ(list.sites[0].adminDir, Gbk(c.loadedAdminDir)) << c.domain;
    }
}

// 1e10 saturates at 2147483647, GBK reads as 0, and " 1x" reads its leading 1 after the space.
TEST(SiteNumbers, StoredFormsAndTheirReading)
{
    // Hand-edited numbers: int fields truncate towards zero (saturating), float fields round to single precision.
    const struct {
        const char* key;
        const char* stored;
        const char* loaded;
    } cases[] = {
        {"关键词数1", "2.9", "2"},
        {"更新数量", "-3.7", "-3"},
        {"更新数量", "1e10", "2147483647"},
        {"更新数量", "-1e10", "-2147483648"},
        {"编码", "GBK", "0"},
        {"编码", " 1x", "1"},
        {"更新间隔1", "0.5", "0.5"},
        {"更新间隔1", "0.1", "0.1"},
        {"更新间隔2", "1e-3", "0.001"},
    };
    for (const auto& c : cases) {
        const auto& keys = SiteKeys();
        const auto key
            = std::find_if(keys.begin(), keys.end(), [&](const KeyCase& k) { return k.key == std::string(c.key); });
        ASSERT_NE(key, keys.end()) << c.key;
        TempDir dir;
        SiteList list;
        WriteAndLoad(dir, Gbk("[站点配置]\r\n站点数=1\r\n[站点序号_1]\r\n") + Gbk(c.key) + "=" + c.stored, list);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(key->field(list.sites[0]), c.loaded) << c.key << "=" << c.stored;
    }

    // Values entered in the panel are written as the short decimals the user typed, never with an exponent.
    SiteList list;
    // The store is never opened; SaveSites fills it in memory and GetValue reads the values back
    // from there.
    SiteConfig site;
    site.intervalMin = 0.01f;
    site.intervalMax = 2.7f;
    site.articleQuota = 1000000;
    list.Append(site);
    ConfigStore store;
    SaveSites(store, list);
    EXPECT_EQ(store.GetValue(SiteSection(1), Gbk("更新间隔1")), "0.01");
    EXPECT_EQ(store.GetValue(SiteSection(1), Gbk("更新间隔2")), "2.7");
    EXPECT_EQ(store.GetValue(SiteSection(1), Gbk("更新数量")), "1000000");
    SiteList loaded;
    LoadSites(store, loaded);
    ASSERT_EQ(loaded.Count(), 1u);
    // The float compare is exact: the short text written reads back as the same float.
    EXPECT_EQ(loaded.sites[0].intervalMin, 0.01f);
    EXPECT_EQ(loaded.sites[0].intervalMax, 2.7f);
}

TEST(SiteGroup, CountAndSelectedLine)
{
    // The group ends with its last stored site: a larger count adds no empty records.
    const struct {
        const char* what;
        const char* group;
        std::vector<int> sections;
        size_t count;
        int selected;
    } cases[] = {
        {"no site group", "", {1, 2}, 0, 0},
        {"count and sections agree", "[站点配置]\r\n站点数=2\r\n现行项=1", {1, 2}, 2, 1},
        {"fewer than stored", "[站点配置]\r\n站点数=1\r\n现行项=-1", {1, 2}, 1, -1},
        {"a gap loads as a default site", "[站点配置]\r\n站点数=3", {1, 3}, 3, 0},
        {"more than stored", "[站点配置]\r\n站点数=5", {1, 2, 3}, 3, 0},
        {"a count no file could mean", "[站点配置]\r\n站点数=1000000000", {1}, 1, 0},
        {"a negative count", "[站点配置]\r\n站点数=-4", {1}, 0, 0},
        // Far beyond the sections present: not two billion empty records.
        {"one far section of a damaged file", "[站点配置]\r\n站点数=2000000000", {2000000000}, 0, 0},
        {"far sections after real ones", "[站点配置]\r\n站点数=2000000000", {1, 2, 1999999999}, 2, 0},
        {"a count with a fraction", "[站点配置]\r\n站点数=2.9", {1, 2, 3}, 2, 0},
        {"only the program's spelling of a number counts", "[站点配置]\r\n站点数=2", {1}, 1, 0},
    };
    for (const auto& c : cases) {
        std::string image = Gbk(c.group);
        for (int n : c.sections)
            image += Gbk("\r\n[站点序号_" + std::to_string(n) + "]\r\n用户=u" + std::to_string(n));
        // Every image also holds a section spelled with a leading zero; it is never taken for site
        // 2, as the last case shows with count 1 despite 站点数=2.
        image += Gbk("\r\n[站点序号_02]\r\n用户=x");
        TempDir dir;
        SiteList list;
        // Starts at 99 so that a missing write to selected would show.
        int selected = 99;
        WriteAndLoad(dir, image, list, &selected);
        EXPECT_EQ(list.Count(), c.count) << c.what;
        EXPECT_EQ(list.lines.size(), c.count) << c.what;
        EXPECT_EQ(selected, c.selected) << c.what;
        // A list read whole keeps the line, so saving it again does not lose the selection.
        EXPECT_EQ(list.selectedLine, c.selected) << c.what;
        if (std::string_view(c.what) == "a gap loads as a default site" && list.Count() == 3) {
            EXPECT_EQ(list.sites[1].user, "");
            EXPECT_EQ(list.sites[1].adminDir, "dede");
            EXPECT_EQ(list.sites[2].user, "u3");
        }
    }
}

TEST(SiteGroup, LoadingAppendsAndTellsTheListOnce)
{
    TempDir dir;
    SiteList list;
    int changes = 0;
    // Each LoadSites call notifies once however many sites it adds: two loads, two calls.
    list.onChanged = [&changes] { ++changes; };
    SiteConfig existing;
    existing.domain = "old.example";
    existing.user = "me";
    existing.enabled = true;
    list.Append(existing);
    // Site 1 is enabled and site 2 is not, which decides each added line's check mark.
    const std::string image = Gbk("[站点配置]\r\n站点数=2\r\n[站点序号_1]\r\n域名=a\r\n用户=x\r\n启用=真\r\n"
                                  "[站点序号_2]\r\n域名=b\r\n用户=y");
    list.selectedLine = 0;
    WriteAndLoad(dir, image, list);
    WriteAndLoad(dir, image, list); // an import of the same file again
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.selectedLine, 0); // an import leaves the list's own selection alone
    ASSERT_EQ(list.Count(), 5u);
    const std::vector<std::pair<std::string, bool>> lines
        = {{"old.example(me)", true}, {"a(x)", true}, {"b(y)", false}, {"a(x)", true}, {"b(y)", false}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(list.lines[i].text, lines[i].first);
        EXPECT_EQ(list.lines[i].checked, lines[i].second);
        // SiteLabel gives the same text the list line holds.
        EXPECT_EQ(SiteLabel(list.sites[i]), lines[i].first);
    }
    // Each line has a record of its own.
    list.sites[3].user = "changed";
    EXPECT_EQ(list.sites[1].user, "x");
}

TEST(SiteGroup, ShorterListLeavesLaterSectionsAlone)
{
    const std::string tail = Gbk("\r\n[站点序号_4]\r\n用户=d\r\n[站点序号_5]\r\n用户=e");
    // The file claims 5 sites; sections 1 to 3 hold every key and sections 4 and 5 only a user.
    std::string image = Gbk("[站点配置]\r\n站点数=5\r\n现行项=0");
    for (int n = 1; n <= 3; ++n)
        image += Gbk("\r\n[站点序号_" + std::to_string(n) + "]") + AllKeyLines();
    image += tail;
    TempDir dir;
    const auto file = dir.File("f.ini");
    ASSERT_TRUE(WriteFileBytes(file, image));
    ConfigStore store;
    store.Open(file.string(), OpenMode::InMemory);
    SiteList list;
    LoadSites(store, list);
    ASSERT_EQ(list.Count(), 5u);
    // Saving 3 sites rewrites only the count: sections 1 to 3 already hold the saved values, and
    // sections 4 and 5 are left where they were.
    list.sites.resize(3);
    list.lines.resize(3);
    list.selectedLine = 0;
    SaveSites(store, list);
    std::string expected = image;
    expected.replace(expected.find(Gbk("站点数=5")), Gbk("站点数=5").size(), Gbk("站点数=3"));
    EXPECT_TRUE(store.Image() == expected);
    EXPECT_EQ(store.GetValue(SiteSection(5), Gbk("用户")), "e");
}

TEST(SiteGroup, HeldOpenExportWritesTheFileAndReportsAFileItCouldNotHold)
{
    TempDir dir;
    const auto file = dir.File("export.ini");
    SiteList list;
    for (int n = 1; n <= 3; ++n) {
        SiteConfig site;
        site.domain = "shop" + std::to_string(n);
        site.categoryData = "tree" + std::to_string(n);
        list.Append(site);
    }
    ConfigStore store;
    // Unlike the InMemory stores above, no Save call is made: right after SaveSites the file
    // already holds the store's image and each site's tree file.
    ASSERT_TRUE(store.Open(file.string(), OpenMode::HeldOpen));
    ASSERT_TRUE(SaveSites(store, list));
    const std::string written = ReadFileBytes(file);
    EXPECT_EQ(written, store.Image());
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(ReadFileBytes(dir.Path() / "inibin" / ("站点序号_" + std::to_string(n) + "-分类数据.ibn")),
            "tree" + std::to_string(n));

    // A second holder is refused: its save reaches nothing and says so.
    ConfigStore second;
    // While the first store holds the file, a second Open fails and its SaveSites returns false
    // without touching the file.
    EXPECT_FALSE(second.Open(file.string(), OpenMode::HeldOpen));
    list.sites[0].domain = "changed";
    EXPECT_FALSE(SaveSites(second, list));
    EXPECT_EQ(ReadFileBytes(file), written);
}

TEST(SiteRecord, CopiesOwnTheirDataAndShareTheSession)
{
    kc::test::FakeHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    server.On("/login", kc::test::FakeAnswer::Text("in").WithHeader("Set-Cookie", "sid=abc; Path=/"));
    server.On("/page", kc::test::FakeAnswer::Text("page"));
    // The session of a record is the client's own one (access method 2).
    kc::http::SetAccessMethodProvider([] { return 1; });
    // Requests /page with the record's client and returns the Cookie header the server saw, empty
    // when none was sent.
    auto cookieOn = [&](SiteConfig& site) {
        site.http->Request(server.Url("/page"));
        return server.LastRequest().Header("Cookie");
    };

    SiteConfig site;
    ASSERT_TRUE(site.http); // a new record has its own client
    site.keywords = {"a", "b"};
    site.categoryIdList = {1, 2};
    site.categoryData = "tree";
    site.articleBag.Draw(1, 10);
    site.http->Request(server.Url("/login"));

    // A copy gets its own containers, tree text and bag state; its client is a new object that
    // starts with the source's cookies.
    SiteConfig copy = site;
    copy.keywords.push_back("c");
    copy.categoryIdList.clear();
    copy.categoryData += "!";
    copy.articleBag.Reset();
    EXPECT_EQ(site.keywords.size(), 2u);
    EXPECT_EQ(site.categoryIdList.size(), 2u);
    EXPECT_EQ(site.categoryData, "tree");
    // Draw(1, 10) took one of ten values before the copy, and the copy's Reset leaves the source's
    // pool at 9.
    EXPECT_EQ(site.articleBag.Remaining(), 9u);

    EXPECT_NE(copy.http.get(), site.http.get());
    EXPECT_EQ(cookieOn(copy), "sid=abc"); // the login carries over to the copy
    // Reset clears the copy's session only; the source still sends its cookie.
    copy.http->Reset(); // a fresh session for the copy alone
    EXPECT_EQ(cookieOn(copy), "");
    EXPECT_EQ(cookieOn(site), "sid=abc");
    SiteConfig other;
    EXPECT_EQ(cookieOn(other), ""); // a new record starts without cookies

    SiteConfig assigned;
    // Assignment behaves as copying does, cookies included.
    assigned = site;
    EXPECT_EQ(cookieOn(assigned), "sid=abc");
    // A record without a client copies to one without a client, rather than getting a new one.
    site.http.reset();
    SiteConfig withoutClient = site;
    EXPECT_FALSE(withoutClient.http);
    kc::http::SetAccessMethodProvider({});
}

TEST(ShuffleBag, HandsOutEachValueOnceThenRefills)
{
    ShuffleBag bag(42);
    for (int round = 0; round < 3; ++round) {
        std::multiset<int32_t> drawn;
        // Six draws from 5..10 empty the pool each round; the next draw refills it with the same
        // six values.
        for (int i = 0; i < 6; ++i)
            drawn.insert(bag.Draw(5, 10));
        EXPECT_EQ(drawn, (std::multiset<int32_t>{5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(bag.Remaining(), 0u);
    }
    // A changed range waits until the pool has run empty.
    bag.Draw(1, 3);
    EXPECT_LE(bag.Draw(100, 200), 3);
    bag.Reset();
    EXPECT_GE(bag.Draw(100, 200), 100);
    // Bounds in either order; one value.
    ShuffleBag reversed(1);
    std::multiset<int32_t> drawn;
    for (int i = 0; i < 3; ++i)
        drawn.insert(reversed.Draw(3, 1));
    EXPECT_EQ(drawn, (std::multiset<int32_t>{1, 2, 3}));
    EXPECT_EQ(reversed.Draw(7, 7), 7);
    // The same seed gives the same order; unseeded bags (every record's) give orders of their own.
    ShuffleBag a(9), b(9);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.Draw(0, 50), b.Draw(0, 50));
    auto order = [](ShuffleBag& bag) {
        std::vector<int32_t> values;
        for (int i = 0; i < 50; ++i)
            values.push_back(bag.Draw(1, 50));
        return values;
    };
    // Default-constructed bags, of two records or within one record, draw 50 values in different
    // orders, whereas bags of one seed match.
    SiteConfig first, second;
    EXPECT_NE(order(first.keywordsBag), order(second.keywordsBag));
    EXPECT_NE(order(first.goodsBag), order(first.authorsBag));
}

TEST(ShuffleBag, EveryPositionIsEquallyLikely)
{
    // 6000 first draws from 1..6 with a fixed seed: each value about 1000 times (a skewed pick, such as a
    // modulo of a narrow engine, shows up far outside this band).
    ShuffleBag bag(2024);
    int counts[7] = {};
    for (int i = 0; i < 6000; ++i) {
        // Reset before each draw so every count is a first draw from a full pool of six.
        bag.Reset();
        ++counts[bag.Draw(1, 6)];
    }
    // The band is 150 either side of the expected 1000.
    for (int value = 1; value <= 6; ++value) {
        EXPECT_GT(counts[value], 850) << value;
        EXPECT_LT(counts[value], 1150) << value;
    }
}

} // namespace
