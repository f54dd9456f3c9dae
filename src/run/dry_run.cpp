// Laying out the stand-in shops from the sites' stored settings, and the run with the connect map in force.
#include "run/dry_run.h"

#include "run/run_records.h"

#include "config/item_list.h"
#include "ecshop/back_end_address.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "ecshop/sandbox/stand_in_picture.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <system_error>

namespace kc::run {
namespace {

// Enough to show the user what was refused; the count says how many more there were.
constexpr size_t kRefusedKept = 50;
// A stand-in serves one site's requests at a time, or a few sites' on a shared address.
constexpr int kShopThreads = 4;

std::string Trimmed(std::string_view text, char what)
{
    const size_t first = text.find_first_not_of(what);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(what) - first + 1));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

// "shop.example.com/cn/" → "cn": the folder the shop lies in, which its back end's directory is under.
std::string DomainPath(std::string_view domain)
{
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(domain, scheme))
            domain.remove_prefix(scheme.size());
    }
    const size_t slash = domain.find('/');
    return slash == std::string_view::npos ? std::string() : Trimmed(domain.substr(slash), '/');
}

std::string ServedAdminDir(const sites::SiteConfig& site)
{
    const std::string path = DomainPath(site.domain);
    const std::string admin = Trimmed(site.adminDir, '/');
    return path.empty() ? admin : admin.empty() ? path : path + "/" + admin;
}

// The tree items keep "name[id]"; the shop lists the name.
std::string CategoryName(const std::string& text, int id)
{
    const std::string suffix = "[" + std::to_string(id) + "]";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return text.substr(0, text.size() - suffix.size());
    return text.empty() ? KC_TEXT("分类") + std::to_string(id) : text;
}

// The categories the site's stored tree names, with their ids; without a tree, the checked ids as made-up
// categories. False when the tree was made up.
bool AddCategories(ecshop::SandboxShop& shop, const sites::SiteConfig& site)
{
    const std::vector<ecshop::CategoryItem> items = ecshop::CategoriesOfTree(config::SplitTreeItems(site.categoryData));
    if (!items.empty()) {
        for (const ecshop::CategoryItem& item : items) {
            if (item.value <= 0)
                continue;
            const int parent = item.parent >= 0 ? items[static_cast<size_t>(item.parent)].value : 0;
            const int type = item.image == 0 ? ecshop::kCategoryOrdinary : ecshop::kCategorySystem;
            const std::string name = CategoryName(item.text, item.value);
            // A parent the tree lists after its child, or not at all, leaves the child at the top.
            if (shop.AddCategory(name, parent, type, item.value) == 0)
                shop.AddCategory(name, 0, type, item.value);
        }
        return true;
    }
    for (const int id : ecshop::SplitCategoryIds(site.categoryIds))
        shop.AddCategory(KC_TEXT("分类") + std::to_string(id), 0, ecshop::kCategoryOrdinary, id);
    return false;
}

// The run's output goes to the dry run's folder while it lasts.
class OutputFolder {
public:
    explicit OutputFolder(const std::filesystem::path& folder) { platform::SetRunOutputDirectory(folder); }
    ~OutputFolder() { platform::SetRunOutputDirectory({}); }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
};

} // namespace

// The caller's host, without what a dry run must not do: no settings save, no write-back reaching the
// window, no shutdown after the run.
class DryRun::Host : public RunHost {
public:
    explicit Host(RunHost& host)
        : m_host(host)
    {
    }
    RunOptions Options() const override
    {
        RunOptions options = m_host.Options();
        options.shutDownWhenDone = false;
        return options;
    }
    void RunStarted() override { m_host.RunStarted(); }
    void SaveSettingsIfChanged() override { }
    void RunStopping() override { m_host.RunStopping(); }
    void SetSiteLineEnabled(int site, bool enabled) override { m_host.SetSiteLineEnabled(site, enabled); }
    void SetStopButtonEnabled(bool enabled) override { m_host.SetStopButtonEnabled(enabled); }
    void CustomTitlesWrittenBack(int, const std::string&) override { }
    void RunEnded(const RunSummary& summary, bool calledByTimer) override { m_host.RunEnded(summary, calledByTimer); }

private:
    RunHost& m_host;
};

DryRun::DryRun(const sites::SiteList& sites, log::RunLog& log, RunHost& host,
    const services::KeywordExtractor* extractor, DryRunOptions options)
    : m_sites(sites)
    , m_log(log)
    , m_options(std::move(options))
    , m_host(std::make_unique<Host>(host))
{
    m_sites.onChanged = nullptr;
    // The window's records keep their own sessions.
    for (sites::SiteConfig& site : m_sites.sites)
        site.http.reset();
    // No store: nothing the run does can reach the settings.
    m_run = std::make_unique<UpdateRun>(m_sites, m_log, *m_host, nullptr, extractor);
    m_run->SetDryRun(true);
    RunObserver observer;
    observer.loginFailed = [this](int site, const std::string& answer) {
        const std::lock_guard lock(m_mutex);
        m_failures.push_back({site, true, {}, answer});
    };
    observer.submissionFailed = [this](int site, const std::string& title, const std::string& answer) {
        const std::lock_guard lock(m_mutex);
        m_failures.push_back({site, false, title, answer});
    };
    m_run->SetObserver(std::move(observer));
}

DryRun::~DryRun()
{
    m_run.reset();
    StopShops();
}

void DryRun::LayOut()
{
    m_shops.clear();
    m_leftOut.clear();
    m_warnings.clear();
    // Each stand-in hands out session ids of its own, as real shops do. With one seed for all they would give
    // the same ids in the same order, and a session cookie that one shop's login set over another's (access
    // method 1 keeps cookies per host, not per port) would still be valid there: the dry run would hide the
    // failure the real run meets.
    std::random_device device;
    const std::uint32_t seedBase = device();
    const bool cookiesPerHost = m_host->Options().accessMethod != 1;
    m_shopOfSite.assign(m_sites.sites.size(), -1);
    // The shops' settings first, since later sites on an address may add administrators to its shop.
    std::vector<ecshop::SandboxOptions> shopOptions;
    for (size_t i = 0; i < m_sites.sites.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        sites::SiteConfig& site = m_sites.sites[i];
        // Sites without a domain are told so by the run itself and never connect anywhere.
        if (!site.enabled || site.domain.empty())
            continue;
        const std::optional<http::ConnectKey> key = http::ConnectKeyOf(ecshop::FrontEndBase(site));
        const auto shop
            = std::find_if(m_shops.begin(), m_shops.end(), [&](const StandInShop& s) { return key && s.key == *key; });
        std::string reason;
        if (!key) {
            reason = KC_TEXT("域名“") + site.domain + KC_TEXT("”不是可用的网址");
        } else if (shop != m_shops.end() && DomainPath(shop->domain) != DomainPath(site.domain)) {
            // One address, one stand-in: the shop of another folder on the same host cannot be told apart.
            reason = KC_TEXT("与站点 ") + std::to_string(shop->sites.front()) + KC_TEXT(" 同一主机而路径不同（")
                + shop->domain + KC_TEXT("），一个试运行网店只能代替其中一个");
        }
        if (!reason.empty()) {
            m_leftOut.push_back({n, reason});
            site.enabled = false;
            if (i < m_sites.lines.size())
                m_sites.lines[i].checked = false;
            continue;
        }
        if (shop == m_shops.end()) {
            ecshop::SandboxOptions options;
            options.encoding = site.siteEncoding == 0 ? ecshop::SandboxEncoding::kUtf8 : ecshop::SandboxEncoding::kGbk;
            options.adminDir = ServedAdminDir(site);
            options.user = site.user;
            options.password = site.password;
            options.securityCode = site.securityCode;
            options.demoData = false;
            options.recordRequests = false;
            options.threads = kShopThreads;
            options.seed = seedBase + static_cast<std::uint32_t>(m_shops.size()) * 0x9E3779B9u;
            StandInShop standIn;
            standIn.domain = site.domain;
            standIn.key = *key;
            standIn.adminDir = options.adminDir;
            // Another shop on the same host: under access method 1 the two logins replace each other's
            // session cookie (both shops use the back end's one cookie name), as they will in the real run.
            const auto sameHost = std::find_if(m_shops.begin(), m_shops.end(),
                [&](const StandInShop& s) { return s.key.host == key->host && s.key.port != key->port; });
            if (cookiesPerHost && sameHost != m_shops.end())
                m_warnings.push_back({n,
                    KC_TEXT("与站点 ") + std::to_string(sameHost->sites.front()) + KC_TEXT(" 同一主机（") + key->host
                        + KC_TEXT("）而端口不同：访问方式1 按主机保存登录 Cookie，两个网店的登录会互相顶替，"
                                  "真实更新时也会因此失败；请改用访问方式2")});
            m_shops.push_back(std::move(standIn));
            shopOptions.push_back(std::move(options));
            m_shopOfSite[i] = static_cast<int>(m_shops.size() - 1);
        } else {
            // Another administrator of the same shop. The first site's password of a user is the shop's, so a
            // site with another one fails as it would on the real shop; so does another directory or encoding.
            const size_t index = static_cast<size_t>(shop - m_shops.begin());
            ecshop::SandboxOptions& options = shopOptions[index];
            const bool known = site.user == options.user
                || std::any_of(options.moreAccounts.begin(), options.moreAccounts.end(),
                    [&](const auto& account) { return account.first == site.user; });
            if (!known)
                options.moreAccounts.emplace_back(site.user, site.password);
            m_shopOfSite[i] = static_cast<int>(index);
        }
        m_shops[static_cast<size_t>(m_shopOfSite[i])].sites.push_back(n);
    }
    for (size_t s = 0; s < m_shops.size(); ++s) {
        StandInShop& standIn = m_shops[s];
        standIn.shop = std::make_unique<ecshop::SandboxShop>(std::move(shopOptions[s]));
        for (const int n : standIn.sites) {
            const bool tree = AddCategories(*standIn.shop, m_sites.sites[static_cast<size_t>(n - 1)]);
            if (n == standIn.sites.front())
                standIn.treeFromSettings = tree;
        }
    }
}

bool DryRun::StartShops(std::string& error)
{
    LayOut();
    for (StandInShop& standIn : m_shops) {
        if (!standIn.shop->Start()) {
            error = KC_TEXT("无法在本机启动试运行网店（代替 ") + standIn.domain + KC_TEXT("）");
            StopShops();
            return false;
        }
    }
    m_started = true;
    return true;
}

void DryRun::StopShops()
{
    for (StandInShop& standIn : m_shops)
        standIn.shop->Stop();
    m_started = false;
}

const StandInShop* DryRun::ShopOf(int site) const
{
    if (site < 1 || static_cast<size_t>(site) > m_shopOfSite.size() || m_shopOfSite[static_cast<size_t>(site - 1)] < 0)
        return nullptr;
    return &m_shops[static_cast<size_t>(m_shopOfSite[static_cast<size_t>(site - 1)])];
}

void DryRun::Refuse(const std::string& url)
{
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        ++m_refusedCount;
        if (std::find(m_refused.begin(), m_refused.end(), url) == m_refused.end() && m_refused.size() < kRefusedKept) {
            m_refused.push_back(url);
            first = true;
        }
    }
    if (first)
        m_log.LogLine(KC_TEXT("试运行已拦截发往外部地址的请求：") + text::RedactSecrets(url));
}

bool DryRun::Run(std::string* problem)
{
    if (!m_started)
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(m_options.outputFolder, ignored);
    RunRecords runRecords;
    if (std::string why = OpenRunRecords(m_options.outputFolder, "kestrune-courier run --dry-run", runRecords);
        !why.empty()) {
        if (problem != nullptr)
            *problem = std::move(why);
        return false;
    }
    m_run->SetJournal(runRecords.journal.get(), records::StartedBy::kDryRun, runRecords.history.get());
    http::ConnectMap map;
    for (const StandInShop& standIn : m_shops)
        map.routes.push_back({standIn.key, standIn.shop->Port()});
    map.allowImageDownloads = m_options.imageDownloads;
    if (!m_options.imageDownloads) {
        map.imageStandIn = [this](const std::string& url) {
            ++m_standInPictures;
            return ecshop::StandInPictureFor(url);
        };
    }
    map.refused = [this](const std::string& url) { Refuse(url); };
    const http::ScopedConnectMap guard(std::move(map));
    if (!guard.Installed())
        return false;

    std::vector<std::pair<int, std::string>> preamble;
    preamble.emplace_back(0,
        KC_TEXT("这是一次试运行：文章发到本机代替各网站的试运行网店，不会发到真实网站；不删除文章文件，不用掉指定标题，"
                "不改动配置文件。"));
    preamble.emplace_back(
        0, KC_TEXT("试运行的日志、失败记录和文章地址保存在：") + text::InternalPath(m_options.outputFolder));
    if (m_options.imageDownloads)
        preamble.emplace_back(0, KC_TEXT("试运行从真实地址下载文章中的远程图片（只限公网地址和允许的网段）。"));
    else
        preamble.emplace_back(
            0, KC_TEXT("试运行不下载文章中的远程图片，用本机生成的同类型图片代替，图片本地化照常进行。"));
    for (const LeftOutSite& left : m_leftOut)
        preamble.emplace_back(left.site, KC_TEXT("试运行无法代替该站点：") + left.reason + KC_TEXT("，本次不更新"));
    for (const SiteWarning& warning : m_warnings)
        preamble.emplace_back(warning.site, KC_TEXT("注意：") + warning.text);
    for (size_t i = 0; i < m_sites.sites.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const StandInShop* standIn = ShopOf(n);
        if (standIn == nullptr)
            continue;
        preamble.emplace_back(n, KC_TEXT("由试运行网店 ") + standIn->shop->ShopUrl() + KC_TEXT(" 代替"));
        if (!standIn->treeFromSettings && standIn->sites.front() == n)
            preamble.emplace_back(
                n, KC_TEXT("站点没有保存分类树，试运行网店按勾选的分类编号建立分类：") + m_sites.sites[i].categoryIds);
        if (m_sites.sites[i].rewriteType == 1)
            preamble.emplace_back(n, KC_TEXT("试运行不调用外部改写服务，本站点的文章按原文发布"));
    }
    m_run->SetPreamble(std::move(preamble));

    const OutputFolder output(m_options.outputFolder);
    m_run->ToggleRun(false);
    m_run->SetJournal(nullptr, records::StartedBy::kDryRun);
    return true;
}

void DryRun::RequestStop()
{
    m_run->RequestStop();
}

bool DryRun::IsRunActive() const
{
    return m_run->IsRunActive();
}

std::vector<DryRunFailure> DryRun::Failures() const
{
    const std::lock_guard lock(m_mutex);
    return m_failures;
}

log::LastFailure DryRun::LastFailure() const
{
    log::LastFailure last{m_options.outputFolder, {}};
    const std::lock_guard lock(m_mutex);
    // The observer hears of failures in the order their pages were written (both under the run lock).
    for (auto failure = m_failures.rbegin(); failure != m_failures.rend(); ++failure) {
        if (!failure->login) {
            last.siteLabel = sites::SiteLabel(m_sites.sites[static_cast<size_t>(failure->site - 1)]);
            break;
        }
    }
    return last;
}

std::vector<std::string> DryRun::Refused() const
{
    const std::lock_guard lock(m_mutex);
    return m_refused;
}

size_t DryRun::RefusedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_refusedCount;
}

} // namespace kc::run
