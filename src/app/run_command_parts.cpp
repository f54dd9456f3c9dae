// The status line and the JSON result of a run, shared by the run command and its dry run.
#include "app/run_command_parts.h"

#include "app/progress_display.h"
#include "backends/back_ends.h"
#include "records/history.h"
#include "run/run_state.h"
#include "run/update_run.h"
#include "sites/site_list.h"
#include "text/json_writer.h"
#include "text/literal.h"

#include <cmath>

namespace kc::app {
namespace {

// An index covered by lines uses that line's checked box; any index past the end of lines uses the
// site's enabled flag.
bool InRun(const sites::SiteList& list, size_t index)
{
    return index < list.lines.size() ? list.lines[index].checked : list.sites[index].enabled;
}

// kPending breaks out of the switch and shares "not-tried" with any value the switch does not
// name.
const char* LoginText(records::Login login)
{
    switch (login) {
    case records::Login::kLoggedIn:
        return "ok";
    case records::Login::kFailed:
        return "failed";
    case records::Login::kIncomplete:
        return "incomplete";
    case records::Login::kPending:
        break;
    }
    return "not-tried";
}

} // namespace

// m_counts holds 1 for each site in the run and 0 for the rest, and the total of those becomes the
// status line's site count. make_unique of an array value-initializes, so every m_ended flag
// starts false.
RunProgressHost::RunProgressHost(
    run::RunOptions options, std::FILE* out, const sites::SiteList& list, ProgressDisplay& progress)
    : HeadlessHost(std::move(options), out)
    , m_progress(progress)
    , m_ended(std::make_unique<std::atomic<bool>[]>(list.sites.size()))
{
    int64_t total = 0;
    for (size_t i = 0; i < list.sites.size(); ++i) {
        m_counts.push_back(InRun(list, i) ? 1 : 0);
        total += m_counts.back();
    }
    m_progress.SetTotal(total, "个站点");
    m_progress.ShowPublished();
    m_progress.ShowFailures();
}

// site counts from 1, so site 3 uses index 2. The exchange lets only the first greying of a site
// add to the count, even when two threads grey it. Sites not in the run have a 0 count and never
// add.
void RunProgressHost::SetSiteLineEnabled(int site, bool enabled)
{
    HeadlessHost::SetSiteLineEnabled(site, enabled);
    const auto index = static_cast<size_t>(site - 1);
    // A site's line is greyed when it ends (and, for the unchecked ones, at the start); each counts once.
    if (!enabled && site >= 1 && index < m_counts.size() && m_counts[index] && !m_ended[index].exchange(true))
        m_progress.Add();
}

// The new observer counts each login or submission failure, then passes the event on to any
// observer set before. Both lambdas and the sampler keep references to progress and to the run's
// state, which must outlive the run.
void WatchRunProgress(run::UpdateRun& run, ProgressDisplay& progress)
{
    const run::RunObserver previous = run.State().observer;
    run::RunObserver observer;
    observer.loginFailed = [previous, &progress](int site, const std::string& answer) {
        progress.AddFailures();
        if (previous.loginFailed)
            previous.loginFailed(site, answer);
    };
    observer.submissionFailed = [previous, &progress](int site, const std::string& title, const std::string& answer) {
        progress.AddFailures();
        if (previous.submissionFailed)
            previous.submissionFailed(site, title, answer);
    };
    run.SetObserver(std::move(observer));
    const run::RunState* state = &run.State();
    // The sampler reads the run's published total atomically, so the status line can read it while
    // workers update it.
    progress.SetSampler([state](log::ProgressCounts& counts) { counts.published = state->publishedTotal.load(); });
}

// Builds the run's result from the last summary and the per-site outcomes. The JSON lists only
// sites that were in the run, numbered from 1 as in the settings.
std::string RunResultJson(const run::UpdateRun& run, const sites::SiteList& list, const RunJson& json)
{
    const run::RunState& state = run.State();
    const run::RunSummary& summary = run.LastSummary();
    text::JsonWriter out;
    out.BeginObject();
    out.Key("command").String(json.command);
    out.Key("completed").Bool(!summary.stopped);
    out.Key("stopped").Bool(summary.stopped);
    out.Key("no_site_enabled").Bool(summary.noSiteEnabled);
    if (!summary.resourceProblem.empty())
        out.Key("resource_problem").String(text::ToUtf8(summary.resourceProblem));
    // Rounded to tenths: 12.345 becomes 123.45, then 123, then 12.3.
    out.Key("seconds").Number(std::round(json.seconds * 10.0) / 10.0);
    int sites = 0;
    int loginFailures = 0;
    out.Key("sites").BeginArray();
    // Bounded by both lists, so a site without an outcome is left out rather than read past the
    // end.
    for (size_t i = 0; i < list.sites.size() && i < state.outcomes.size(); ++i) {
        if (!InRun(list, i))
            continue;
        const sites::SiteConfig& site = list.sites[i];
        const run::SiteOutcome& outcome = state.outcomes[i];
        ++sites;
        // Only kFailed counts as a login failure; incomplete and untried logins do not.
        loginFailures += outcome.login == records::Login::kFailed ? 1 : 0;
        out.BeginObject();
        out.Key("site").Number(static_cast<int64_t>(i + 1));
        out.Key("domain").String(text::ToUtf8(site.domain));
        out.Key("kind").String(std::string(backend::KindName(backends::KindOf(site))));
        out.Key("user").String(text::ToUtf8(site.user));
        out.Key("started").Bool(outcome.started);
        out.Key("login").String(LoginText(outcome.login));
        out.Key("published").Number(static_cast<int64_t>(outcome.published));
        out.Key("addresses_unknown").Number(static_cast<int64_t>(outcome.addressesUnknown));
        out.Key("failed").Number(static_cast<int64_t>(outcome.failed));
        out.Key("recovered").Number(static_cast<int64_t>(outcome.recovered));
        out.Key("addresses").BeginArray();
        for (const std::string& address : outcome.addresses)
            out.String(text::ToUtf8(address));
        out.EndArray();
        out.Key("failures").BeginArray();
        for (const run::ReportFailure& failure : outcome.failures) {
            out.BeginObject();
            out.Key("login").Bool(failure.login);
            out.Key("title").String(text::ToUtf8(failure.title));
            out.Key("reason").String(text::ToUtf8(failure.reason));
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();
    // The site count and login failures come from the loop above; published and failed come from
    // the run's summary.
    out.Key("totals")
        .BeginObject()
        .Key("sites")
        .Number(static_cast<int64_t>(sites))
        .Key("published")
        .Number(static_cast<int64_t>(summary.publishedTotal))
        .Key("failed")
        .Number(static_cast<int64_t>(summary.failedTotal))
        .Key("login_failures")
        .Number(static_cast<int64_t>(loginFailures))
        .EndObject();
    out.Key("report").String(json.report.string());
    // Only the dry run fills output, so a real run's JSON has no "output" key.
    if (!json.output.empty())
        out.Key("output").String(json.output.string());
    out.EndObject();
    return out.Text();
}

} // namespace kc::app
