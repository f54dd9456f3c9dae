// The publishing step: every stage from picking a file to the wait before the next one.
#include "run/publish_one.h"

#include "backends/back_ends.h"
#include "config/item_list.h"
#include "http/http_client.h"
#include "log/failure_record.h"
#include "log/run_log.h"
#include "records/days.h"
#include "records/journal.h"
#include "run/event_wait.h"
#include "run/report_html.h"
#include "run/run_journal.h"
#include "run/run_state.h"
#include "run/site_worker.h"
#include "run/title_write_back.h"
#include "sites/random_between.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace kc::run {
namespace {

constexpr int kSubmitAttempts = 3;
constexpr int kRetryPauseMs = 100;
// Looks at the shop's article list after the last unclear attempt: reading a page is safe to repeat,
// and each answer that comes through settles an article that would otherwise stay out of every pool.
constexpr int kSettleLookups = 3;
constexpr int kFailuresBeforeLogin = 10;

// Seconds as the settings hold them (single precision) to whole milliseconds, truncated; a negative or
// absurd value (1e30, not a number) is held to 0 … about 24 days instead of overflowing.
int ToMilliseconds(float seconds)
{
    const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
    if (!(ms > 0))
        return 0;
    return ms >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : static_cast<int>(ms);
}

std::string CategoryPart(const sites::SiteConfig& site)
{
    return KC_TEXT("[分类:") + std::to_string(site.categoryId) + "]";
}

// The site's list looked at for the article in its category; a site that forgot the session is logged into again
// on the way, and the log says so.
backend::ArticlePresence LookUp(
    RunState& run, sites::SiteConfig& site, int n, const std::string& title, backend::FoundArticle* found)
{
    bool loggedInAgain = false;
    const backend::ArticlePresence presence
        = backends::BackEndOf(site).LookUpArticle(site, title, site.categoryId, found, false, &loggedInAgain);
    if (loggedInAgain)
        run.log.LogLine(KC_TEXT("网站的登录已失效，重新登录"), n);
    return presence;
}

// The published article's address: the one the site's answer names (a later EcShop release's push script or view
// link, a WordPress post's link), else the one of its article as the site's list shows it: read already for it, or
// looked up now in the newest page of its category (a 2.7.3 shop answers an insert without naming the article;
// sites sharing the shop may add articles at the same moment, so the row is found by its title in its category,
// never as "the newest"). Empty, and a line in the log, when neither tells.
std::string LearnAddress(
    RunState& run, sites::SiteConfig& site, int n, const std::string& title, const backend::FoundArticle& known)
{
    if (!known.address.empty())
        return known.address;
    backend::FoundArticle found;
    LookUp(run, site, n, title, &found);
    if (!found.address.empty())
        return found.address;
    run.log.LogLine(KC_TEXT("文章已发布，但网站的回答里没有它的地址，文章列表中也没有找到，地址未知：") + title, n);
    return {};
}

// The custom title taken for an article that was published or skipped for good leaves its list now: a run
// killed later must not hand it out again.
void UseUpCustomTitle(RunState& run, const sites::SiteConfig& site, int n, const articles::Article& article)
{
    if (!site.customTitles || !site.customTitlesDelete || article.customTitlePick < 1)
        return;
    run.context->UseUpTitle(site.titleGroup, article.customTitlePick);
    WriteBackCustomTitles(run, n);
}

// The journal's row of the article is complete; a row that cannot be written stops the run.
void FinishAttempt(RunState& run, int n, int64_t attemptId, const records::AttemptEnd& end)
{
    if (attemptId >= 1 && !run.journal->Finish(attemptId, end, records::NowMs()))
        StopForJournal(run, n);
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns the address recorded (empty when it could not be learned).
std::string Succeeded(RunState& run, sites::SiteConfig& site, int n, const articles::Article& article,
    const std::string& title, const backend::FoundArticle& known)
{
    const std::string address = LearnAddress(run, site, n, title, known);
    if (!address.empty())
        RecordAddress(run, n, address);
    run.Outcome(n).published += 1;
    run.Outcome(n).addressesUnknown += address.empty() ? 1 : 0;
    site.publishedCount += 1;
    site.consecutiveFailures = 0;
    run.publishedTotal.fetch_add(1);
    run.log.LogLine(
        KC_TEXT("已成功更新 ") + std::to_string(site.publishedCount) + KC_TEXT(" 篇文章") + CategoryPart(site) + title,
        n);
    // A dry run leaves the file where it is; within the run it stays marked used, as deleted.
    if (site.deleteAfter && !run.dryRun)
        RemovePublishedFile(run, article.path);
    UseUpCustomTitle(run, site, n, article);
    const RunOptions options = run.host.Options();
    const int64_t limit = options.globalQuotaEnabled ? config::TextToInt(options.globalQuota) : site.articleQuota;
    if (limit >= 1 && site.publishedCount >= limit)
        EndSite(run, n);
    return address;
}

// False when this was the tenth failure in a row. mayBeInShop: whether the shop stored the article
// could not be told; the file and title then stay out of the pools, so no other site publishes them too.
bool Failed(RunState& run, sites::SiteConfig& site, int n, const articles::Article& article, const std::string& title,
    const std::string& answer, bool mayBeInShop, const std::string& reason)
{
    run.log.LogLine(KC_TEXT("更新失败") + CategoryPart(site) + title, n);
    // The shop's words for it, or what went wrong with its answer.
    if (!reason.empty() && !mayBeInShop)
        run.log.LogLine(KC_TEXT("失败原因：") + reason, n);
    if (mayBeInShop)
        run.log.LogLine(KC_TEXT("无法确认文章是否已在网站上，本次不再使用这篇文章：") + article.path, n);
    {
        // One step for the other sites: the record, and the file and title back in the shared pools.
        const articles::RunContext::Guard guard = run.context->Lock();
        // Without any answer the record names what went wrong instead, so the viewer has a reason to show.
        const std::string page = answer.empty() ? log::OwnTextFailurePage(http::LastTransportProblem()) : answer;
        std::string problem;
        if (!log::WriteFailureRecord(run.Label(n), title, page, run.WritableStore(), &problem))
            run.log.LogLine(problem, n);
        if (run.observer.submissionFailed)
            run.observer.submissionFailed(n, title, page);
        if (!mayBeInShop) {
            if (site.deleteAfter)
                run.source->MarkUnused(site, article.pick);
            run.Composer(n).ReleaseCustomTitle(site, article);
        } else if (site.deleteAfter) {
            // Held back also from a later scan of the folder (its group is read again once every site of it
            // has ended); the journal holds it back from later runs until its shop is asked again.
            run.context->ReserveArticleFile(article.path);
        }
    }
    site.consecutiveFailures += 1;
    if (site.consecutiveFailures >= kFailuresBeforeLogin) {
        site.consecutiveFailures = 0;
        return false;
    }
    return true;
}

struct SubmitOutcome {
    bool published = false;
    backend::FoundArticle known; // the article's address or id, when the answer or the site's list told it
    bool mayBeInShop = false; // not published as far as known, but the site could not be asked
    bool refused = false; // the site's last answer was its reason for not taking the article
};

SubmitOutcome Published(backend::FoundArticle known)
{
    SubmitOutcome outcome;
    outcome.published = true;
    outcome.known = std::move(known);
    return outcome;
}

// Up to three attempts. An answer that leaves open whether the site stored the article (a connection
// cut after the site saved it, say) is settled by looking the title up in the site's list before
// anything else happens: counting it failed would hand the file to another site and publish it twice.
SubmitOutcome Submit(RunState& run, sites::SiteConfig& site, int n, const std::string& title, std::string& body,
    std::string& answer, backend::SubmitOptions submitOptions)
{
    const backend::BackEnd& backEnd = backends::BackEndOf(site);
    SubmitOutcome outcome;
    bool answerWasUnclear = false; // an earlier attempt may have stored the article
    bool loggedInAgain = false;
    for (int attempt = 1; attempt <= kSubmitAttempts; ++attempt) {
        const backend::SubmitResult result = backEnd.SubmitArticle(title, body, site, n, submitOptions);
        answer = result.page;
        if (result.answer == backend::SubmissionAnswer::kAccepted || result.storedInPart) {
            // Stored (maybe only its second, editing pass failed).
            backend::FoundArticle known;
            known.id = result.id;
            known.address = result.address;
            return Published(std::move(known));
        }
        outcome.refused = result.answer == backend::SubmissionAnswer::kRefused;
        if (result.answer == backend::SubmissionAnswer::kRefused) {
            if (answerWasUnclear && result.exists) {
                // The earlier attempt was stored after all; the list gives its address.
                backend::FoundArticle found;
                LookUp(run, site, n, title, &found);
                return Published(std::move(found));
            }
        } else if (!loggedInAgain && result.loggedOut) {
            // The site forgot the session (a 2.7.3 shop keeps them in a table its database restart empties) and
            // sent the form to its login page before reading it. Logged in again, the list tells whether an
            // earlier attempt went in; if not, this attempt is sent again and not counted.
            loggedInAgain = true;
            run.log.LogLine(KC_TEXT("网站的登录已失效，重新登录"), n);
            if (!backEnd.Login(site).ok) {
                run.log.LogLine(KC_TEXT("重新登录失败"), n);
                break;
            }
            backend::FoundArticle found;
            if (LookUp(run, site, n, title, &found) == backend::ArticlePresence::kPresent)
                return Published(std::move(found));
            --attempt;
            continue;
        } else {
            answerWasUnclear = true;
            backend::FoundArticle found;
            const backend::ArticlePresence presence = LookUp(run, site, n, title, &found);
            if (presence == backend::ArticlePresence::kPresent)
                return Published(std::move(found));
            outcome.mayBeInShop = presence == backend::ArticlePresence::kUnknown;
        }
        if (attempt == kSubmitAttempts)
            break;
        if (run.stopFlag.load() || site.ended || !run.host.Options().retryOnFailure)
            break;
        WaitWithEvents(kRetryPauseMs, &run.stopFlag);
    }
    for (int lookup = 1; outcome.mayBeInShop && lookup <= kSettleLookups && !run.stopFlag.load(); ++lookup) {
        WaitWithEvents(kRetryPauseMs, &run.stopFlag);
        backend::FoundArticle found;
        const backend::ArticlePresence presence = LookUp(run, site, n, title, &found);
        if (presence == backend::ArticlePresence::kPresent)
            return Published(std::move(found));
        outcome.mayBeInShop = presence == backend::ArticlePresence::kUnknown;
    }
    return outcome;
}

} // namespace

bool PublishOne(RunState& run, int n, bool synchronous)
{
    sites::SiteConfig& site = run.Site(n);
    if (!site.enabled || site.ended)
        return true;
    articles::ArticleComposer& composer = run.Composer(n);

    // PickArticle marks the entry used in the same step when the site deletes published files.
    std::optional<articles::Article> picked = run.source->PickArticle(site, n, run.host.Options().publishInReadOrder);
    if (!picked) {
        EndSite(run, n);
        return true;
    }
    articles::Article& article = *picked;

    articles::ArticleSource::ReadArticleTitle(article);
    composer.ChooseCategory(site, article);
    if (!composer.ChooseCustomTitle(site, n, article)) {
        EndSite(run, n);
        return true;
    }
    if (article.title.empty())
        article.title = KC_TEXT("未命名标题");
    if (!articles::ArticleSource::ReadArticleBody(site, article)) {
        run.log.LogLine(KC_TEXT("文章内容为空：") + article.path, n);
        UseUpCustomTitle(run, site, n, article);
        return true;
    }
    articles::ArticleSource::FinishArticleBody(site, article);
    composer.ChooseKeywords(site, article);
    composer.ChooseGoods(site);
    composer.ChooseAuthor(site);

    std::string title = article.title;
    std::string body = article.body;
    if (site.rewriteType == 1 && run.rewrite && !run.rewrite(title, body, n)
        && run.host.Options().skipOnRewriteFailure) {
        run.log.LogLine(KC_TEXT("跳过更新：") + title, n);
        run.log.LogLine(
            KC_TEXT("跳过原因：5118智能原创字数超出，导致失败，并且没有启用截断或保留功能，又启用了失败跳过更新。"), n);
        UseUpCustomTitle(run, site, n, article);
        return true;
    }
    composer.InsertKeywords(site, title, body, site.bodyInsertFromTags ? site.keywordsChosen : std::string());
    // The title as the site will hold it, which the journal keeps for a later run to look up.
    std::string droppedFromTitle;
    title = backends::BackEndOf(site).StorableTitle(site, title, &droppedFromTitle);
    if (title.empty())
        title = KC_TEXT("未命名标题");

    backend::SubmitOptions submitOptions;
    submitOptions.enhancedSubmit = [&run] { return run.host.Options().enhancedSubmit; };
    submitOptions.log = &run.log;
    submitOptions.stopFlag = &run.stopFlag;
    submitOptions.pictureNetworks = http::ParseNetworkList(run.host.Options().pictureNetworks);
    submitOptions.random = &composer.Random();
    submitOptions.droppedFromTitle = droppedFromTitle;
    std::string answer;

    // When the article goes out: the shop's answer time is measured from there.
    int64_t postedAt = 0;
    submitOptions.beforeAdding = [&postedAt] { postedAt = SteadyMs(); };

    // The journal's row goes in before anything is sent: a run killed from here on leaves it open, and the
    // next run asks the shop before the file or the title is used again.
    int64_t attemptId = 0;
    if (run.journal != nullptr) {
        const int64_t now = records::NowMs();
        attemptId = run.journal->BeginAttempt(run.runId, AttemptOf(site, article, title), now);
        if (attemptId < 1) {
            StopForJournal(run, n);
            const articles::RunContext::Guard guard = run.context->Lock();
            if (site.deleteAfter)
                run.source->MarkUnused(site, article.pick);
            composer.ReleaseCustomTitle(site, article);
            return true;
        }
        // Pictures and goods links may take minutes: the row's time moves to the moment the article goes out.
        submitOptions.beforeAdding = [&run, &postedAt, n, attemptId, sent = now]() mutable {
            postedAt = SteadyMs();
            const int64_t now = records::NowMs();
            if (now - sent < 1000)
                return;
            sent = now;
            if (!run.journal->MarkSent(attemptId, now))
                StopForJournal(run, n);
        };
    }
    const SubmitOutcome outcome = Submit(run, site, n, title, body, answer, submitOptions);
    SiteOutcome& siteOutcome = run.Outcome(n);
    if (postedAt != 0)
        siteOutcome.answerMs.push_back(SteadyMs() - postedAt);

    if (outcome.published) {
        const std::string address = Succeeded(run, site, n, article, title, outcome.known);
        if (!address.empty()) {
            siteOutcome.addresses.push_back(address);
            siteOutcome.addressAttempts.push_back(attemptId);
        }
        FinishAttempt(run, n, attemptId, {records::Outcome::kPublished, address, {}, {}, {}});
    } else {
        const FailureReason why = ReasonOf(backends::BackEndOf(site), answer, title, outcome.mayBeInShop);
        siteOutcome.failed += 1;
        if (siteOutcome.failures.size() < kFailuresKeptPerSite)
            siteOutcome.failures.push_back({false, title, why.group,
                AnswerText(text::ToUtf8(text::RedactSecrets(answer.empty() ? http::LastTransportProblem() : answer)))});
        records::AttemptEnd end;
        end.outcome = outcome.mayBeInShop ? records::Outcome::kUnsettled
                                          : (outcome.refused ? records::Outcome::kRefused : records::Outcome::kFailed);
        end.reason = why.reason;
        end.reasonGroup = why.group;
        end.recordPath = text::InternalPath(log::FailureRecordPath(run.Label(n), title));
        FinishAttempt(run, n, attemptId, end);
        if (!Failed(run, site, n, article, title, answer, outcome.mayBeInShop, why.reason))
            return false;
    }

    // Also after the step that ended the site by its quota: the shop sees the same spacing whatever the quota.
    if (!synchronous) {
        const int wait = sites::RandomBetween(
            composer.Random(), ToMilliseconds(site.intervalMin), ToMilliseconds(site.intervalMax));
        WaitWithEvents(wait, &run.stopFlag);
    }
    return true;
}

} // namespace kc::run
