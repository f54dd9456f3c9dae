// The demo command: sandbox shops and a WordPress stand-in in this process, a demo run directory with sites and
// sample articles on them, and one update run over it.
#include "app/command_line.h"
#include "app/commands.h"
#include "app/stop_signals.h"

#include "backend/back_end.h"
#include "backends/back_ends.h"
#include "config/config_store.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "ecshop/sandbox/stand_in_picture.h"
#ifdef KC_HAVE_GUI
#include "gui/main/gui_app.h"
#endif
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "platform/run_lock.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "wordpress/sandbox/wp_sandbox.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <system_error>
#include <vector>

namespace kc::app {

// The run command's entry is called directly, in this process, once the sandboxes are up.
extern const Command kRunCommand;

namespace {

// Help copies the description without wrapping, so its own line breaks are kept.
const char* const kDemoDescription
    = "Starts three sandbox shops on 127.0.0.1 in this process (a GBK shop, a UTF-8 shop and a UTF-8 shop\n"
      "under a deeper administration directory) and a WordPress stand-in (REST with an application password),\n"
      "creates or reuses a demo run directory with one site on each and folders of sample articles, runs\n"
      "'kestrune-courier run' on it, and prints where to look.\n\n"
      "On a terminal one status line on standard error says how far the run is.\n";

const char* const kDemoSummary
    = "a demo run on sandbox shops and a WordPress stand-in started in this process (start here)";

// Filled by the option callbacks during Parse. home stays empty without --home.
struct Arguments {
    std::optional<std::string> home;
    bool fresh = false;
    bool serve = false;
    bool window = false;
    bool quiet = false;
};

// Both Describe and RunDemo declare the options here, so the help, the manual page, the
// completions and the parse all agree.
void Define(CommandLine& line, Arguments& out)
{
    line.Usage("[--home DIR] [--fresh] [--serve] [--window] [--quiet]");
    line.Description(kDemoDescription);
    // --home is declared without emptyAllowed, so an empty value is refused with "needs a
    // directory, not an empty text".
    line.Text("--home", "DIR", ValueKind::kFolder, out.home,
        "the demo run directory (default: \"demo\" in the run directory)");
    line.Flag("--fresh", out.fresh, "write the demo settings and sample articles anew");
    line.Flag("--serve", out.serve,
        "keep the shops and the WordPress site running after the run, until Ctrl-C, to look at them in a browser");
    line.Flag("--window", out.window,
        "open the main window on the demo run directory instead of running at once, the sites serving until it "
        "closes (without a display: the run as without it)");
    line.Flag("--quiet", out.quiet, "no log lines of the run and no status line");
}

void Describe(CommandLine& line)
{
    // Hold keeps the Arguments alive as long as line, because the option callbacks keep references
    // to its fields.
    Define(line, line.Hold<Arguments>());
}

int Fail(const std::string& message)
{
    // Errors found after parsing use the same prefix and status 2 as CommandLine::Fail.
    std::fprintf(stderr, "kestrune-courier demo: %s\n", message.c_str());
    return 2;
}

std::string Printable(const std::string& internal)
{
    // Shop titles and keywords are converted with text::ToUtf8 before they are printed.
    return text::ToUtf8(internal);
}

// ---- sample articles, written for this demo ----

struct SampleArticle {
    const char* folder; // under 文章/
    const char* fileName; // UTF-8
    const char* text; // UTF-8
    bool gbk; // stored as GBK bytes
};

// Each text line ends in "\r\n". The "中文" folder feeds the first two shops and "english" feeds the
// third. Entries marked gbk are converted when written.
const SampleArticle kSamples[] = {
    {"中文", "春季茶园养护要点.txt",
        "开春以后，茶园里最要紧的是松土和施肥。冬天板结的土壤透气差，茶树根系吸收不到养分，新芽自然长得慢。\r\n"
        "松土宜浅不宜深，十厘米左右即可，避免伤到须根。施肥以有机肥为主，沿着树冠外缘开沟埋下，再覆土压实。\r\n"
        "倒春寒来临前，可以用稻草或遮阳网覆盖茶蓬，减少嫩芽受冻。等气温稳定回升，再及时揭开，让茶树透光通风。\r\n",
        true},
    {"中文", "旧书收藏的小知识.txt",
        "收藏旧书，首先看品相。书脊是否完整、内页有无水渍和虫蛀，都会影响一本书的价值。\r\n"
        "其次看版本。初版初印的书往往更受藏家青睐，版权页上的印次和印数值得留意。\r\n"
        "保存时要防潮、防晒、防虫。书架最好离墙放置，梅雨季节可以放几包干燥剂，每隔一段时间翻动通风。\r\n",
        true},
    {"中文", "家用咖啡机清洁指南.txt",
        "咖啡机用久了，水垢和咖啡油脂会慢慢堆积，味道也会变得发苦发涩。\r\n"
        "每天用完后，取下冲煮手柄，倒掉咖啡渣，用清水冲洗滤碗；蒸汽棒用湿布擦净后空喷几秒。\r\n"
        "每个月做一次除垢：按说明书的比例加入除垢剂，让机器完整走一遍出水流程，再用清水反复冲洗两到三次。\r\n",
        false},
    {"中文", "阳台种菜入门.txt",
        "朝南的阳台光照充足，最适合种叶菜和香草。小白菜、生菜、薄荷、紫苏都容易成活。\r\n"
        "花盆深度二十厘米以上为好，底部垫一层陶粒利于排水，再填入疏松的营养土。\r\n"
        "浇水遵循见干见湿的原则，夏天早晚各看一次；每两周追施一次稀释的液体肥，叶子会长得更加油绿。\r\n",
        false},
    {"english", "Packing a carry-on for a week.txt",
        "A week of travel fits into one carry-on bag when every item earns its place.\r\n"
        "Choose clothes in two or three colours that all combine, roll them instead of folding, and wear the "
        "heaviest shoes on the journey.\r\n"
        "Keep liquids in one clear pouch at the top of the bag, so the security check takes seconds instead of "
        "minutes.\r\n",
        false},
    {"english", "Choosing a reading lamp.htm",
        "<html><head><meta charset=\"utf-8\"><title>Choosing a reading lamp</title></head><body>\r\n"
        "<p>A good reading lamp lights the page, not the room. Look for a head that can be angled and a warm "
        "white light of around 3000 kelvin.</p>\r\n"
        "<p>Place the lamp behind the shoulder opposite your writing hand, so that no shadow falls on the "
        "text.</p>\r\n"
        "<p>Dimmable lamps let the same light serve a long evening of reading and a short look at a map.</p>\r\n"
        "</body></html>\r\n",
        false},
    {"english", "Five habits of tidy workshops.txt",
        "Tidy workshops are not born tidy; they keep a few habits.\r\n"
        "Every tool has one home, marked on the wall or in the drawer. Sweeping happens at the end of each job, "
        "not at the end of the month.\r\n"
        "Offcuts are sorted at once: keep, burn or bin. Consumables are restocked the day the last one is "
        "opened.\r\n",
        false},
};

// The WordPress site's articles: each carries a picture, which becomes the post's featured image, from the address
// the demo serves it at (its port is known only when the demo runs, so these are written anew each time).
const SampleArticle kPostSamples[] = {
    {"wordpress", "秋季茶园管理要点.htm",
        "<html><head><meta charset=\"utf-8\"><title>秋季茶园管理要点</title></head><body>\r\n"
        "<p>秋茶采摘结束以后，茶园要及时修剪和施基肥，为来年春茶打好基础。</p>\r\n"
        "<p><img src=\"PICTURE\" alt=\"茶园\"></p>\r\n"
        "<p>基肥以腐熟的农家肥为主，在树冠外缘开沟深施；修剪只剪去病枝和过高的枝条，保持树冠整齐。</p>\r\n"
        "</body></html>\r\n",
        false},
    {"wordpress", "旧书修补入门.htm",
        "<html><head><meta charset=\"utf-8\"><title>旧书修补入门</title></head><body>\r\n"
        "<p>修补旧书要先看纸张的状态：发脆的纸不能用普通胶水，要用可逆的小麦淀粉浆糊。</p>\r\n"
        "<p><img src=\"PICTURE\" alt=\"旧书\"></p>\r\n"
        "<p>破损的书页用薄而韧的修补纸从背面托裱，压平后放在阴凉处慢慢晾干。</p>\r\n"
        "</body></html>\r\n",
        false},
};

// Where the demo serves the posts' picture (the GBK shop's front end) and the folder of the WordPress site.
constexpr const char* kDemoPicturePath = "/images/demo-picture.jpg";

std::filesystem::path ArticlesFolder(const std::filesystem::path& home, const char* folder)
{
    // The folder is home, then "文章" converted by NativePath, then the sample's folder name.
    return home / text::NativePath(KC_TEXT("文章")) / folder;
}

bool WriteSamples(const std::filesystem::path& home)
{
    // A sample marked gbk is converted with text::FromUtf8; the others are written as their UTF-8
    // bytes. The first failed write returns false, and files written before it stay.
    for (const SampleArticle& sample : kSamples) {
        // Inside the run directory, where everything the program makes is its owner's alone.
        const std::string bytes = sample.gbk ? text::FromUtf8(sample.text) : std::string(sample.text);
        if (!platform::WritePrivateFile(ArticlesFolder(home, sample.folder) / sample.fileName, bytes))
            return false;
    }
    return true;
}

bool WritePostSamples(const std::filesystem::path& home, const std::string& pictureAddress)
{
    for (const SampleArticle& sample : kPostSamples) {
        std::string text = sample.text;
        // Each post text holds "PICTURE" once, in its img src. Only the first occurrence is
        // replaced, and 7 is that word's length.
        text.replace(text.find("PICTURE"), 7, pictureAddress);
        if (!platform::WritePrivateFile(ArticlesFolder(home, sample.folder) / sample.fileName, text))
            return false;
    }
    return true;
}

// Only the kSamples files are checked, because the posts are rewritten on every run. An error from
// exists counts as a missing file.
bool SamplesPresent(const std::filesystem::path& home)
{
    for (const SampleArticle& sample : kSamples) {
        std::error_code error;
        if (!std::filesystem::exists(ArticlesFolder(home, sample.folder) / sample.fileName, error))
            return false;
    }
    return true;
}

// ---- the shops and their sites ----

struct DemoShop {
    const char* name;
    ecshop::SandboxEncoding encoding;
    const char* adminDir;
    const char* user;
    const char* password;
    // This port is tried first; StartShop falls back to port 0 when Start fails on it.
    int preferredPort;
    // Stays null until StartShop succeeds. The site's address is then built from Port().
    std::unique_ptr<ecshop::SandboxShop> shop;
};

// The WordPress site of the demo: plain permalinks, application passwords available (as on a local site).
struct DemoBlog {
    const char* user = "admin";
    const char* password = "admin123";
    // DemoBlogSite stores this, not the login password, as the site's password.
    const char* applicationPassword = "demo DEMO demo DEMO demo DEMO";
    int preferredPort = 18084;
    std::unique_ptr<wordpress::WpSandbox> site;
};

std::string Domain(const ecshop::SandboxShop& shop)
{
    // The site's domain includes the port actually in use, so it is only known after Start.
    return "127.0.0.1:" + std::to_string(shop.Port());
}

std::string Domain(const wordpress::WpSandbox& site)
{
    return "127.0.0.1:" + std::to_string(site.Port());
}

bool StartBlog(DemoBlog& demo)
{
    // The preferred port is tried first and then 0. A sandbox that fails to start is dropped at
    // the end of its iteration, and demo.site is set only on success.
    for (const int port : {demo.preferredPort, 0}) {
        wordpress::WpSandboxOptions options;
        options.port = port;
        options.accounts = {{demo.user, demo.password, demo.applicationPassword}};
        options.siteName = "Kestrune Courier 演示博客";
        auto site = std::make_unique<wordpress::WpSandbox>(options);
        if (site->Start()) {
            demo.site = std::move(site);
            return true;
        }
    }
    return false;
}

// The IndexNow key the demo's settings name.
constexpr const char* kDemoIndexNowKey = "kestrune-courier-demo";

bool StartShop(DemoShop& demo)
{
    // The same fallback as StartBlog: the preferred port, then 0, keeping only a shop that
    // started.
    for (const int port : {demo.preferredPort, 0}) {
        ecshop::SandboxOptions options;
        options.encoding = demo.encoding;
        options.adminDir = demo.adminDir;
        options.user = demo.user;
        options.password = demo.password;
        options.port = port;
        auto shop = std::make_unique<ecshop::SandboxShop>(options);
        if (shop->Start()) {
            // The IndexNow key file of the demo's key: turning IndexNow on in the demo pushes to a fake of it.
            shop->SetFrontFile(std::string("/") + kDemoIndexNowKey + ".txt", kDemoIndexNowKey);
            demo.shop = std::move(shop);
            return true;
        }
    }
    return false;
}

// Ordinary categories 1, 3 and 4 give "1,3,4". Categories of other types are skipped, and the text
// is empty when there are none.
std::string OrdinaryCategoryIds(const ecshop::SandboxShop& shop)
{
    std::string ids;
    for (const ecshop::SandboxCategory& category : shop.Categories()) {
        if (category.type != ecshop::kCategoryOrdinary)
            continue;
        if (!ids.empty())
            ids += ",";
        ids += std::to_string(category.id);
    }
    return ids;
}

sites::SiteConfig DemoSite(const DemoShop& demo, const std::filesystem::path& home, int index)
{
    sites::SiteConfig site;
    site.enabled = true;
    // The domain is read from the running shop, so this must be called after StartShop.
    site.domain = Domain(*demo.shop);
    site.adminDir = demo.adminDir;
    site.user = demo.user;
    site.password = demo.password;
    // 1 marks the GBK shop's site; both UTF-8 shops get 0.
    site.siteEncoding = demo.encoding == ecshop::SandboxEncoding::kGbk ? 1 : 0;
    site.securityCode.clear();
    site.categoryIds = OrdinaryCategoryIds(*demo.shop);
    site.fileFilter = "*.txt|*.htm";
    site.fileEncoding = 0;
    site.intervalMin = 0.2f;
    site.intervalMax = 0.6f;
    site.descMin = 40;
    site.descMax = 80;
    site.goodsMode = 1;
    // index picks the profile: 0 for the GBK shop, 1 for the UTF-8 shop, and any other value for
    // the third shop. The order of shops in RunDemo decides which shop gets which profile.
    if (index == 0) {
        // The GBK shop: the Chinese folder, keywords from the built-in extractor, two authors.
        site.articleDir = text::InternalPath(ArticlesFolder(home, "中文"));
        site.keywordsMode = 1;
        site.keywordsMin = 3;
        site.keywordsMax = 5;
        site.authorsSource = KC_TEXT("编辑部\r\n小周");
        site.paragraphTags = true;
        site.recommend = true;
    } else if (index == 1) {
        // The UTF-8 shop shares the Chinese folder: one scan serves both sites.
        site.articleDir = text::InternalPath(ArticlesFolder(home, "中文"));
        site.keywordsMode = 0;
        site.keywordsSource = KC_TEXT("茶园\r\n旧书\r\n咖啡\r\n阳台\r\n生活");
        site.keywordsMin = 1;
        site.keywordsMax = 2;
        site.paragraphTags = true;
        site.randomAttributes = true;
    } else {
        site.articleDir = text::InternalPath(ArticlesFolder(home, "english"));
        site.keywordsMode = 2;
        site.authorsSource = "Demo desk";
        site.paragraphTags = false;
    }
    return site;
}

// The WordPress site: its own folder of posts with pictures, tags from the built-in extractor, the featured image,
// sticky posts in 行业动态.
sites::SiteConfig DemoBlogSite(const DemoBlog& demo, const std::filesystem::path& home)
{
    sites::SiteConfig site;
    site.enabled = true;
    site.backEndKind = backend::KindValue(backend::SiteKind::kWordPress);
    site.domain = Domain(*demo.site);
    site.user = demo.user;
    // The site logs in with the application password rather than the account's login password.
    site.password = demo.applicationPassword;
    site.categoryIds = "3";
    site.articleDir = text::InternalPath(ArticlesFolder(home, "wordpress"));
    site.fileFilter = "*.htm";
    site.fileEncoding = 0;
    site.intervalMin = 0.2f;
    site.intervalMax = 0.6f;
    site.descMin = 40;
    site.descMax = 80;
    site.goodsMode = 1;
    site.keywordsMode = 1;
    site.keywordsMin = 2;
    site.keywordsMax = 4;
    site.top = true;
    site.extractThumb = true;
    site.localiseImages = true;
    return site;
}

// The tree the window shows for a demo site, read from its site as the read button does, with the demo's
// categories checked. A site that has a tree keeps it; a site that cannot be read leaves it without one.
void ReadDemoCategories(sites::SiteConfig& site)
{
    // A site that already has a tree keeps it without a read.
    if (!site.categoryData.empty())
        return;
    const backend::CategoryRead read
        = backend::ReadSiteCategories(backends::BackEndOf(site), site, ecshop::SplitCategoryIds(site.categoryIds));
    // Only a successful read stores the tree. Any other outcome leaves categoryData empty, so a
    // later call tries again.
    if (read.outcome == backend::CategoryReadOutcome::Read)
        ecshop::StoreCategories(site, read.items);
    // Any client and back-end state attached during the read is dropped before the site goes on to
    // SaveSites.
    site.http.reset();
    site.backEndState.reset();
}

bool WriteDemoSettings(
    config::ConfigStore& store, std::vector<DemoShop>& shops, const DemoBlog& blog, const std::filesystem::path& home)
{
    sites::SiteList list;
    for (size_t i = 0; i < shops.size(); ++i) {
        // The shop's position is passed as the profile index, so the GBK shop must come first.
        list.Append(DemoSite(shops[i], home, static_cast<int>(i)));
        ReadDemoCategories(list.sites.back());
    }
    // The blog site comes right after the shops, at index shops.size(). PointSitesAtShops looks
    // for it there.
    list.Append(DemoBlogSite(blog, home));
    ReadDemoCategories(list.sites.back());
    list.selectedLine = 0;
    // The store was opened in memory. SaveSites and the writes below only take effect on disk when
    // Save succeeds at the end.
    if (!sites::SaveSites(store, list))
        return false;
    store.SelectSection(KC_TEXT("基本配置"));
    store.WriteBool(KC_TEXT("单选框先后独立"), true);
    store.WriteBool(KC_TEXT("单选框同步循环"), false);
    store.WriteText(KC_TEXT("编辑框同时站点数"), "2");
    store.WriteText(KC_TEXT("编辑框循环间隔"), "0.01");
    store.WriteBool(KC_TEXT("选择框全局更新数量"), false);
    store.WriteText(KC_TEXT("编辑框全局更新数量"), "0");
    store.WriteBool(KC_TEXT("选择框失败时重复尝试"), true);
    store.WriteBool(KC_TEXT("选择框按读入顺序发布"), false);
    // Every demo shop listens on 127.0.0.1, and access method 1 keeps cookies per host name whatever the
    // port: method 2 keeps each site's session with its own client.
    store.WriteNumber(KC_TEXT("组合框访问方式"), 1);
    store.WriteBool(KC_TEXT("选择框增强提交"), false);
    store.WriteBool(KC_TEXT("选择框完成关机"), false);
    // The search engines are off; with them turned on (and KC_BAIDU_PUSH_URL, KC_INDEXNOW_URL naming fakes) the
    // demo shops hold the key file of this key.
    store.SelectSection(KC_TEXT("外调接口"));
    store.WriteText(KC_TEXT("编辑框IndexNowKey"), kDemoIndexNowKey);
    // The posts' picture comes from this machine, which a run refuses unless the network is allowed: the demo's
    // own run directory allows the loopback address alone.
    store.WriteText(KC_TEXT("编辑框图片允许网段"), "127.0.0.1/32");
    return store.Save();
}

// A reused demo directory keeps its settings; only the sites' addresses change with their ports. A directory of
// an earlier demo without the WordPress site is written anew.
bool PointSitesAtShops(config::ConfigStore& store, const std::vector<DemoShop>& shops, const DemoBlog& blog)
{
    sites::SiteList list;
    sites::LoadSites(store, list);
    // A list too short, or one without a WordPress site after the shops, returns false. RunDemo
    // then writes the whole demo settings anew.
    if (list.Count() < shops.size() + 1 || backends::KindOf(list.sites[shops.size()]) != backend::SiteKind::kWordPress)
        return false;
    for (size_t i = 0; i < shops.size(); ++i) {
        list.sites[i].domain = Domain(*shops[i].shop);
        // Only the domains are replaced. ReadDemoCategories reads a tree only for a site that has
        // none.
        ReadDemoCategories(list.sites[i]);
    }
    list.sites[shops.size()].domain = Domain(*blog.site);
    ReadDemoCategories(list.sites[shops.size()]);
    // Save runs only after SaveSites succeeds.
    return sites::SaveSites(store, list) && store.Save();
}

std::filesystem::path NewestFile(const std::filesystem::path& folder)
{
    std::filesystem::path newest;
    std::filesystem::file_time_type newestTime{};
    std::error_code error;
    // The error_code overloads mean a missing or unreadable folder gives an empty path instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const auto time = entry.last_write_time(error);
        // The first regular file is always taken, whatever its time. Later files replace it only
        // when strictly newer, so among equal times the first one met stays.
        if (newest.empty() || time > newestTime) {
            newest = entry.path();
            newestTime = time;
        }
    }
    return newest;
}

std::string NamesOf(const std::vector<int>& ids, const std::vector<wordpress::WpSandboxTerm>& terms)
{
    std::string names;
    for (const int id : ids) {
        for (const wordpress::WpSandboxTerm& term : terms) {
            // Names follow the order of ids. Ids {5, 2} give "name of 5, name of 2", and ids
            // without a matching term are skipped.
            if (term.id == id)
                names += (names.empty() ? "" : ", ") + term.name;
        }
    }
    return names;
}

void PrintPosts(const DemoBlog& blog, size_t before)
{
    const wordpress::WpSandbox& site = *blog.site;
    const std::vector<wordpress::WpSandboxPost> posts = site.Posts();
    std::printf("  WordPress 站点，%s/（用户 %s，应用程序密码“%s”；REST %s）：%zu 篇\n", site.Home().c_str(), blog.user,
        blog.applicationPassword, site.RestRoot().c_str(), posts.size() - std::min(before, posts.size()));
    const std::vector<wordpress::WpSandboxTerm> categories = site.Categories();
    const std::vector<wordpress::WpSandboxTerm> tags = site.Tags();
    const std::vector<wordpress::WpSandboxMedia> media = site.Media();
    // Posts from index before onward are printed as this run's posts.
    for (size_t p = before; p < posts.size(); ++p) {
        const wordpress::WpSandboxPost& post = posts[p];
        std::printf("    %s  [%s] %s%s", post.link.c_str(), NamesOf(post.categories, categories).c_str(),
            post.title.c_str(), post.sticky ? "（置顶）" : "");
        if (!post.tags.empty())
            std::printf("  （标签：%s）", NamesOf(post.tags, tags).c_str());
        for (const wordpress::WpSandboxMedia& item : media) {
            // The featured image is matched by media id. Without a match nothing is printed for
            // it.
            if (item.id == post.featuredMedia)
                std::printf("  （特色图片：%s）", item.sourceUrl.c_str());
        }
        std::printf("\n");
    }
}

void PrintWhereToLook(const std::filesystem::path& home, const std::vector<DemoShop>& shops, const DemoBlog& blog,
    const std::vector<size_t>& before)
{
    const auto native = [](const std::filesystem::path& path) { return path.string(); };
    std::printf("\n演示运行目录：%s\n", native(home).c_str());
    // The newest file in the log folder is shown as this run's log. Without one the line is left
    // out.
    const std::filesystem::path logFile = NewestFile(home / text::NativePath(KC_TEXT("日志")));
    if (!logFile.empty())
        std::printf("  日志文件：  %s\n", native(logFile).c_str());
    std::printf("  文章地址：  %s\n", native(home / text::NativePath(KC_TEXT("文章地址"))).c_str());
    std::error_code error;
    const std::filesystem::path failures = home / text::NativePath(KC_TEXT("更新失败记录"));
    // The failure record is listed only if the file exists.
    if (std::filesystem::exists(failures, error))
        std::printf("  失败记录：  %s\n", native(failures).c_str());
    std::printf("  设置文件：  %s\n", native(home / "Kestrune Courier.ini").c_str());
    std::printf("\n本次运行中沙盒网店和 WordPress 站点收到的文章：\n");
    for (size_t i = 0; i < shops.size(); ++i) {
        const DemoShop& demo = shops[i];
        const std::vector<ecshop::SandboxArticle> articles = demo.shop->Articles();
        // Like PrintPosts: only articles past the count taken before the run are counted and
        // listed, with the same clamp.
        const size_t received = articles.size() - std::min(before[i], articles.size());
        std::printf("  %s，%s/%s/（用户 %s，密码 %s）：%zu 篇\n", demo.name, demo.shop->ShopUrl().c_str(),
            demo.adminDir, demo.user, demo.password, received);
        for (size_t a = before[i]; a < articles.size(); ++a) {
            const ecshop::SandboxArticle& article = articles[a];
            std::printf("    %s/article.php?id=%d  [分类 %d] %s", demo.shop->ShopUrl().c_str(), article.id,
                article.categoryId, Printable(article.title).c_str());
            if (!article.keywords.empty())
                std::printf("  （关键词：%s）", Printable(article.keywords).c_str());
            std::printf("\n");
        }
    }
    // The blog's count was pushed last in RunDemo, after one count per shop.
    PrintPosts(blog, before.back());
}

int RunDemo(const std::vector<std::string>& args)
{
    // The demo's own command line, so parse errors read "kestrune-courier demo: …".
    CommandLine line("demo", kDemoSummary);
    Arguments arguments;
    Define(line, arguments);
    // A status here means the help was shown (0) or the arguments were refused (2).
    if (const auto status = line.Parse(args))
        return *status;
    // --home is made absolute, so a relative directory keeps meaning the same place when it is
    // passed to the run command.
    std::filesystem::path home = arguments.home ? std::filesystem::absolute(*arguments.home) : std::filesystem::path();
    const bool fresh = arguments.fresh;
    const bool serve = arguments.serve;
    const bool window = arguments.window;
    if (home.empty())
        home = platform::RunDirectory() / "demo";
    std::error_code error;
    // A run directory: its settings file holds the demo shops' passwords, so it is the user's alone.
    if (!platform::CreatePrivateFolders(home, error))
        return Fail("cannot create the demo directory '" + home.string() + "': " + error.message());

    // Blocked before the shops' threads exist, so that the run's watcher alone takes the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    // The previous mask is kept, and each return below restores it with SIG_SETMASK.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    std::vector<DemoShop> shops;
    // Order matters: shops[0] is the GBK shop, gets the first profile in DemoSite and serves the
    // posts' picture. Ports 18081 to 18083 are only preferred.
    shops.push_back({"GBK 网店", ecshop::SandboxEncoding::kGbk, "admin", "admin", "admin123", 18081, nullptr});
    shops.push_back({"UTF-8 网店", ecshop::SandboxEncoding::kUtf8, "admin", "admin", "admin123", 18082, nullptr});
    shops.push_back({"UTF-8 网店，后台在子目录", ecshop::SandboxEncoding::kUtf8, "shop/admin", "editor", "demo-pass",
        18083, nullptr});
    for (DemoShop& demo : shops) {
        // The first shop that cannot start ends the command with status 2.
        if (!StartShop(demo)) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return Fail("cannot start a sandbox shop on 127.0.0.1");
        }
    }
    DemoBlog blog;
    if (!StartBlog(blog)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return Fail("cannot start the WordPress stand-in on 127.0.0.1");
    }
    // The posts' picture, served by the first shop's front end.
    shops[0].shop->SetFrontFile(kDemoPicturePath, ecshop::StandInPicture(ecshop::PictureType::kJpeg));
    // The address uses the first shop's current URL, so it can change from run to run with the
    // port.
    const std::string pictureAddress = shops[0].shop->ShopUrl() + kDemoPicturePath;

    const std::filesystem::path settingsPath = home / "Kestrune Courier.ini";
    // A settings file is reused unless --fresh is given. An error from exists counts as no file.
    const bool reuse = !fresh && std::filesystem::exists(settingsPath, error);
    {
        // The settings are written under the run directory's lock, as every command that changes them does; the
        // run below takes it again.
        std::string busy;
        // On failure, busy holds the message to print. The lock is released at the end of this
        // block, before the run command locks the directory itself.
        const std::unique_ptr<platform::RunLock> lock = platform::LockRunDirectory(home, "kestrune-courier demo", busy);
        if (!lock) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return Fail(busy);
        }
        // The posts name the picture's address, whose port may have changed: they are written every time.
        const bool samples = (reuse && SamplesPresent(home)) || WriteSamples(home);
        if (!samples || !WritePostSamples(home, pictureAddress)) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return Fail("cannot write the sample articles under '" + home.string() + "'");
        }
        config::ConfigStore store;
        store.Open(text::InternalPath(settingsPath), config::OpenMode::InMemory);
        // When there is nothing to reuse, or the reused list has an older layout, the whole
        // settings are written by WriteDemoSettings.
        const bool written = reuse ? PointSitesAtShops(store, shops, blog) : false;
        if (!written && !WriteDemoSettings(store, shops, blog, home)) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return Fail("cannot write the demo settings '" + settingsPath.string() + "'");
        }
    }
    std::printf("%s演示运行目录 %s；网店在 %s、%s 和 %s，WordPress 站点在 %s\n\n", reuse ? "沿用" : "已创建",
        home.string().c_str(), shops[0].shop->ShopUrl().c_str(), shops[1].shop->ShopUrl().c_str(),
        shops[2].shop->ShopUrl().c_str(), blog.site->Url().c_str());
    // Flushed so this line comes before anything the run prints.
    std::fflush(stdout);

    // Counts taken before the run let the summary list only what this run added. The blog's count
    // goes last.
    std::vector<size_t> before;
    for (const DemoShop& demo : shops)
        before.push_back(demo.shop->Articles().size());
    before.push_back(blog.site->Posts().size());
#ifdef KC_HAVE_GUI
    // With a window the run command is not called, and --serve and --quiet play no part. The
    // sandboxes are stopped once the window closes, and its status is returned.
    if (window && gui::DisplayAvailable()) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        platform::SetRunDirectory(home);
        const int status = gui::RunGui();
        for (DemoShop& demo : shops)
            demo.shop->Stop();
        blog.site->Stop();
        return status;
    }
#endif
    // Reached when --window was given but no window could open (no display, or no GUI built in);
    // the demo then runs as without it.
    if (window)
        std::puts("没有可以打开窗口的显示器：不开窗口运行演示。\n");
    std::vector<std::string> runArguments{"--home", home.string()};
    if (arguments.quiet)
        runArguments.push_back("--quiet");
    // The run command runs in this process with --home and, if asked, --quiet. Its status is the
    // demo's status.
    const int status = kRunCommand.run(runArguments);
    PrintWhereToLook(home, shops, blog, before);
    std::fflush(stdout);
    // The previous mask is restored only after the summary is printed. With --serve, the sites are
    // kept up only after a successful run.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (serve && status == 0)
        ServeUntilStopped();
    // The sandboxes are stopped before the run's status is returned.
    for (DemoShop& demo : shops)
        demo.shop->Stop();
    blog.site->Stop();
    return status;
}

} // namespace

// The table entry: RunDemo runs the command, and Describe declares the same options for the help,
// the manual page and the completions.
extern const Command kDemoCommand = {"demo", kDemoSummary, RunDemo, Describe};

} // namespace kc::app
