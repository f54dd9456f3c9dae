// Laying out the stand-ins from the sites' stored settings, and the run with the connect map in force.
#include "run/dry_run.h"

#include "run/run_records.h"

#include "backends/back_ends.h"
#include "backends/stand_ins.h"
#include "ecshop/sandbox/stand_in_picture.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "sites/domain_folder.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <system_error>
#include <unordered_map>

namespace kc::run {
namespace {

// Enough to show the user what was refused; the count says how many more there were.
constexpr size_t kRefusedKept = 50;
// The threads of the one server every stand-in answers behind: requests on loopback are answered in well under a
// millisecond, so a few serve as many sites at once as a run updates, and their number never grows with the sites.
constexpr int kServerThreads = 8;

// The address the Host header of a request for key writes (the scheme's own port left out, as the key has it).
std::string HostOf(const http::ConnectKey& key)
{
    return key.port == 0 ? key.host : key.host + ":" + std::to_string(key.port);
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
    // Each stand-in hands out session ids of its own, as real sites do. With one seed for all they would give
    // the same ids in the same order, and a session cookie that one shop's login set over another's (access
    // method 1 keeps cookies per host, not per port) would still be valid there: the dry run would hide the
    // failure the real run meets.
    std::random_device device;
    const std::uint32_t seedBase = device();
    const bool cookiesPerHost = m_host->Options().accessMethod != 1;
    m_shopOfSite.assign(m_sites.sites.size(), -1);
    // The stand-ins by address and by host: a group of thousands of sites is laid out in time linear in its size.
    std::unordered_map<std::string, size_t> shopOfAddress;
    std::unordered_map<std::string, std::vector<size_t>> shopsOfHost;
    for (size_t i = 0; i < m_sites.sites.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        sites::SiteConfig& site = m_sites.sites[i];
        // Sites without a domain are told so by the run itself and never connect anywhere.
        if (!site.enabled || site.domain.empty())
            continue;
        const backend::SiteKind kind = backends::KindOf(site);
        const std::string front = std::string(site.useHttps ? "https://" : "http://") + site.domain;
        const std::optional<http::ConnectKey> key = http::ConnectKeyOf(front);
        const auto known = key ? shopOfAddress.find(HostOf(*key)) : shopOfAddress.end();
        const auto shop = known == shopOfAddress.end() ? m_shops.end()
                                                       : m_shops.begin() + static_cast<std::ptrdiff_t>(known->second);
        std::string reason;
        if (!key) {
            reason = KC_TEXT("域名“") + site.domain + KC_TEXT("”不是可用的网址");
        } else if (shop != m_shops.end() && sites::DomainFolder(shop->domain) != sites::DomainFolder(site.domain)) {
            // One address, one stand-in: the site of another folder on the same host cannot be told apart.
            reason = KC_TEXT("与站点 ") + std::to_string(shop->sites.front()) + KC_TEXT(" 同一主机而路径不同（")
                + shop->domain + KC_TEXT("），一个试运行网店只能代替其中一个");
        } else if (shop != m_shops.end() && shop->kind != kind) {
            reason = KC_TEXT("与站点 ") + std::to_string(shop->sites.front()) + KC_TEXT(" 同一地址而后台类型不同（")
                + backend::KindCaption(shop->kind) + KC_TEXT("、") + backend::KindCaption(kind)
                + KC_TEXT("），一个地址只能代替其中一种");
        }
        if (!reason.empty()) {
            m_leftOut.push_back({n, reason});
            site.enabled = false;
            if (i < m_sites.lines.size())
                m_sites.lines[i].checked = false;
            continue;
        }
        bool fromTree = true;
        const std::vector<backend::CategoryItem> categories = backends::StandInCategories(site, fromTree);
        if (shop == m_shops.end()) {
            StandInShop standIn;
            standIn.domain = site.domain;
            standIn.key = *key;
            standIn.kind = kind;
            standIn.treeFromSettings = fromTree;
            standIn.standIn
                = backends::StandInOf(site, seedBase + static_cast<std::uint32_t>(m_shops.size()) * 0x9E3779B9u);
            // Another site on the same host: under access method 1 the two logins replace each other's
            // session cookie (the sites use one cookie name), as they will in the real run.
            std::vector<size_t>& ofHost = shopsOfHost[key->host];
            const auto sameHost
                = ofHost.empty() ? m_shops.end() : m_shops.begin() + static_cast<std::ptrdiff_t>(ofHost.front());
            ofHost.push_back(m_shops.size());
            shopOfAddress.emplace(HostOf(*key), m_shops.size());
            if (cookiesPerHost && sameHost != m_shops.end())
                m_warnings.push_back({n,
                    KC_TEXT("与站点 ") + std::to_string(sameHost->sites.front()) + KC_TEXT(" 同一主机（") + key->host
                        + KC_TEXT("）而端口不同：访问方式1 按主机保存登录 Cookie，两个网店的登录会互相顶替，"
                                  "真实更新时也会因此失败；请改用访问方式2")});
            m_shops.push_back(std::move(standIn));
            m_shopOfSite[i] = static_cast<int>(m_shops.size() - 1);
        } else {
            m_shopOfSite[i] = static_cast<int>(shop - m_shops.begin());
        }
        StandInShop& standIn = m_shops[static_cast<size_t>(m_shopOfSite[i])];
        standIn.standIn->AddSite(site, categories);
        standIn.sites.push_back(n);
    }
}

bool DryRun::StartShops(std::string& error)
{
    if (m_server.Running())
        return m_started;
    LayOut();
    for (StandInShop& standIn : m_shops) {
        standIn.standIn->Open();
        backend::StandIn* serving = standIn.standIn.get();
        m_server.Add(HostOf(standIn.key), [serving](const httplib::Request& request, httplib::Response& response) {
            serving->Serve(request, response);
        });
    }
    if (!m_shops.empty() && !m_server.Start(kServerThreads)) {
        error = KC_TEXT("无法在本机启动试运行网站（代替 ") + m_shops.front().domain + KC_TEXT(" 等 ")
            + std::to_string(m_shops.size()) + KC_TEXT(" 个地址）");
        return false;
    }
    m_started = true;
    return true;
}

void DryRun::StopShops()
{
    m_server.Stop();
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
        map.routes.push_back({standIn.key, m_server.Port()});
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
        KC_TEXT("这是一次试运行：文章发到本机代替各网站的试运行网站（EcShop 网店、WordPress 网站），不会发到真实网站；"
                "不删除文章文件，不用掉指定标题，不改动配置文件。"));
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
        preamble.emplace_back(
            n, KC_TEXT("由 ") + m_server.Url() + KC_TEXT(" 代替（") + standIn->standIn->Description() + KC_TEXT("）"));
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
