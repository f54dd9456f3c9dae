// The dry run: the user's own sites, settings and article folders in an ordinary update run whose sites are
// stand-ins in this process (a sandbox shop for an EcShop site, a WordPress stand-in for a WordPress site) behind
// one loopback server, so that what a run would publish can be seen without publishing it.
#pragma once

#include "backend/sandbox/stand_in_server.h"
#include "backend/site_kind.h"
#include "backend/stand_in.h"
#include "http/connect_map.h"
#include "log/failure_record.h"
#include "run/run_host.h"
#include "run/update_run.h"
#include "sites/site_list.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::services {
class KeywordExtractor;
} // namespace kc::services

namespace kc::run {

struct DryRunOptions {
    // Where the run's log, failure pages and article-address files go instead of the run directory.
    std::filesystem::path outputFolder;
    // An article's remote images are fetched from where they are, as a real run does (public addresses only,
    // or the networks the settings allow). Off (the default): no request leaves loopback; each remote picture is
    // a picture made in the process, of the type its file name names, so localisation still runs and shows.
    bool imageDownloads = false;
};

// One stand-in that answers for one address (host and port) of the sites, of their kind, behind the dry run's
// server.
struct StandInShop {
    std::string domain; // as the first site on that address writes it (internal text)
    http::ConnectKey key;
    backend::SiteKind kind = backend::SiteKind::kEcShop;
    std::vector<int> sites; // the sites it serves, 1-based, in list order
    bool treeFromSettings = true; // false: no stored tree; the checked ids were made up as categories
    std::unique_ptr<backend::StandIn> standIn;
};

// A site the dry run cannot serve and so leaves out (not started), and why (internal text).
struct LeftOutSite {
    int site = 0;
    std::string reason;
};

// Something about a site the user should know before trusting the dry run's result, logged before it
// starts and shown in the report (internal text).
struct SiteWarning {
    int site = 0;
    std::string text;
};

// A login or a submission that failed for good, with the shop's answer page (internal text; empty when no
// answer came).
struct DryRunFailure {
    int site = 0;
    bool login = false;
    std::string title;
    std::string answer;
};

// Runs on the caller's thread as UpdateRun does (the window's thread or the command's). The sites are
// copied: the run's records are the dry run's own, and the caller's list (the window's) is never changed.
// What the run writes anywhere is refused by the run itself (RunState::dryRun), not left to the copy.
class DryRun {
public:
    DryRun(const sites::SiteList& sites, log::RunLog& log, RunHost& host, const services::KeywordExtractor* extractor,
        DryRunOptions options);
    ~DryRun();
    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    // Lays out one stand-in per distinct address of the enabled sites, of their kind, and starts the one server they
    // answer behind. False, with a line for the user in error (internal text), when it cannot be started.
    bool StartShops(std::string& error);
    // The update run with the connect map in force (every request of the process goes to a stand-in or
    // fails; image downloads as the options say) and the output sent to the output folder. Returns when the
    // run has ended. Refuses to run (false) when another connect map is in force or the shops have not
    // started, or when the output folder's run lock or journal cannot be had (problem then says why in one line;
    // it stays empty otherwise). The dry run's journal lies in its output folder, never in the run directory.
    bool Run(std::string* problem = nullptr);
    // Asks the run to stop; safe from any thread.
    void RequestStop();
    bool IsRunActive() const;
    UpdateRun& Controller() { return *m_run; }
    const UpdateRun& Controller() const { return *m_run; }
    // Stops the stand-ins' server (also the destructor); what they received stays readable.
    void StopShops();
    // Where the stand-ins answer ("http://127.0.0.1:PORT"), while they run; every site's requests go there.
    std::string ServerUrl() const { return m_server.Url(); }
    int ServerPort() const { return m_server.Port(); }

    const DryRunOptions& Options() const { return m_options; }
    const sites::SiteList& Sites() const { return m_sites; }
    const std::vector<StandInShop>& Shops() const { return m_shops; }
    const std::vector<LeftOutSite>& LeftOut() const { return m_leftOut; }
    // Sites that share a host with another site on another port while access method 1 is chosen: that method
    // keeps cookies per host, so their logins take each other's place, in the real run as here.
    const std::vector<SiteWarning>& Warnings() const { return m_warnings; }
    // The stand-in that serves site n; nullptr when none does.
    const StandInShop* ShopOf(int site) const;
    std::vector<DryRunFailure> Failures() const;
    // The dry run's last failed submission, as the failure viewer looks for it: the output folder, whose
    // "更新失败.htm" holds its answer, and its site's label (empty when no submission failed).
    log::LastFailure LastFailure() const;
    // The addresses the connect map refused (the first ones, each once) and how many requests it refused.
    std::vector<std::string> Refused() const;
    size_t RefusedCount() const;
    // How many remote pictures were answered by a made picture instead of a download.
    size_t StandInPictures() const { return m_standInPictures.load(); }
    const RunSummary& Summary() const { return m_run->LastSummary(); }

private:
    class Host;
    void LayOut();
    void Refuse(const std::string& url);

    sites::SiteList m_sites;
    log::RunLog& m_log;
    DryRunOptions m_options;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<UpdateRun> m_run;
    // One listening port and a few threads for every stand-in, whatever the number of sites: each request finds
    // its stand-in by its Host header.
    backend::StandInServer m_server;
    std::vector<StandInShop> m_shops;
    std::vector<LeftOutSite> m_leftOut;
    std::vector<SiteWarning> m_warnings;
    std::vector<int> m_shopOfSite; // index into m_shops per site (n - 1), -1 for none
    bool m_started = false;

    mutable std::mutex m_mutex;
    std::vector<DryRunFailure> m_failures;
    std::vector<std::string> m_refused;
    size_t m_refusedCount = 0;
    std::atomic<size_t> m_standInPictures{0};
};

} // namespace kc::run
