// The publishing step: every stage from picking a file to the wait before the next one.
#include "run/publish_one.h"

#include "config/item_list.h"
#include "ecshop/submit_article.h"
#include "http/http_client.h"
#include "log/failure_record.h"
#include "log/run_log.h"
#include "run/article_address.h"
#include "run/event_wait.h"
#include "run/run_state.h"
#include "run/site_worker.h"
#include "sites/random_between.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/native_path.h"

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

// lookedUpId: the article was found in the shop's list instead of in the answer, which holds no address.
void RecordAddress(RunState& run, const sites::SiteConfig& site, int n, const std::string& answer, int lookedUpId)
{
    const std::string address = lookedUpId >= 1 ? std::string(site.useHttps ? "https://" : "http://") + site.domain
            + "/article.php?id=" + std::to_string(lookedUpId)
                                                : ArticleAddressFromAnswer(answer, site.domain, site.useHttps);
    if (!address.empty())
        run.addresses.Append(run.Label(n), address);
}

void Succeeded(RunState& run, sites::SiteConfig& site, int n, const articles::Article& article,
    const std::string& title, const std::string& answer, int lookedUpId)
{
    RecordAddress(run, site, n, answer, lookedUpId);
    site.publishedCount += 1;
    site.consecutiveFailures = 0;
    run.publishedTotal.fetch_add(1);
    run.log.LogLine(
        KC_TEXT("已成功更新 ") + std::to_string(site.publishedCount) + KC_TEXT(" 篇文章") + CategoryPart(site) + title,
        n);
    // A dry run leaves the file where it is; within the run it stays marked used, as deleted.
    if (site.deleteAfter && !run.dryRun) {
        std::error_code ignored;
        std::filesystem::remove(text::NativePath(article.path), ignored);
    }
    const RunOptions options = run.host.Options();
    const int64_t limit = options.globalQuotaEnabled ? config::TextToInt(options.globalQuota) : site.articleQuota;
    if (limit >= 1 && site.publishedCount >= limit)
        EndSite(run, n);
}

// False when this was the tenth failure in a row. mayBeInShop: whether the shop stored the article
// could not be told; the file and title then stay out of the pools, so no other site publishes them too.
bool Failed(RunState& run, sites::SiteConfig& site, int n, const articles::Article& article, const std::string& title,
    const std::string& answer, bool mayBeInShop)
{
    run.log.LogLine(KC_TEXT("更新失败") + CategoryPart(site) + title, n);
    if (mayBeInShop)
        run.log.LogLine(KC_TEXT("无法确认文章是否已在网站上，本次不再使用这篇文章：") + article.path, n);
    {
        // One step for the other sites: the record, and the file and title back in the shared pools.
        const articles::RunContext::Guard guard = run.context->Lock();
        // Without any answer the record names what went wrong instead, so the viewer has a reason to show.
        const std::string& page = answer.empty() ? http::LastTransportProblem() : answer;
        log::WriteFailureRecord(run.Label(n), title, page, run.WritableStore());
        if (run.observer.submissionFailed)
            run.observer.submissionFailed(n, title, page);
        if (!mayBeInShop) {
            if (site.deleteAfter)
                run.source->MarkUnused(site, article.pick);
            run.Composer(n).ReleaseCustomTitle(site, article);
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
    int lookedUpId = 0; // the id found in the shop's list when the answer itself did not tell
    bool mayBeInShop = false; // not published as far as known, but the shop could not be asked
};

// Up to three attempts. An answer that leaves open whether the shop stored the article (a connection
// cut after the shop saved it, say) is settled by looking the title up in the shop's list before
// anything else happens: counting it failed would hand the file to another site and publish it twice.
SubmitOutcome Submit(RunState& run, sites::SiteConfig& site, int n, const std::string& title, std::string& body,
    std::string& answer, ecshop::SubmitOptions submitOptions)
{
    SubmitOutcome outcome;
    bool answerWasUnclear = false; // an earlier attempt may have stored the article
    for (int attempt = 1; attempt <= kSubmitAttempts; ++attempt) {
        answer.clear();
        int storedId = 0;
        submitOptions.storedId = &storedId;
        if (ecshop::SubmitArticle(title, body, site, n, answer, submitOptions))
            return {true, 0, false};
        if (storedId >= 1)
            return {true, storedId, false}; // stored; only its second, editing pass failed
        const ecshop::SubmissionAnswer read = ecshop::ReadSubmissionAnswer(answer);
        if (read == ecshop::SubmissionAnswer::kRefused) {
            if (answerWasUnclear && ecshop::SaysArticleExists(answer)) {
                // The earlier attempt was stored after all; the list gives its address.
                int id = 0;
                ecshop::LookUpArticle(site, title, &id);
                return {true, id, false};
            }
        } else {
            answerWasUnclear = true;
            int id = 0;
            const ecshop::ArticlePresence presence = ecshop::LookUpArticle(site, title, &id);
            if (presence == ecshop::ArticlePresence::kPresent)
                return {true, id, false};
            outcome.mayBeInShop = presence == ecshop::ArticlePresence::kUnknown;
        }
        if (attempt == kSubmitAttempts)
            break;
        if (run.stopFlag.load() || site.ended || !run.host.Options().retryOnFailure)
            break;
        WaitWithEvents(kRetryPauseMs, &run.stopFlag);
    }
    for (int lookup = 1; outcome.mayBeInShop && lookup <= kSettleLookups && !run.stopFlag.load(); ++lookup) {
        WaitWithEvents(kRetryPauseMs, &run.stopFlag);
        int id = 0;
        const ecshop::ArticlePresence presence = ecshop::LookUpArticle(site, title, &id);
        if (presence == ecshop::ArticlePresence::kPresent)
            return {true, id, false};
        outcome.mayBeInShop = presence == ecshop::ArticlePresence::kUnknown;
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
        return true;
    }
    composer.InsertKeywords(site, title, body, site.bodyInsertFromTags ? site.keywordsChosen : std::string());

    ecshop::SubmitOptions submitOptions;
    submitOptions.enhancedSubmit = [&run] { return run.host.Options().enhancedSubmit; };
    submitOptions.log = &run.log;
    submitOptions.stopFlag = &run.stopFlag;
    submitOptions.pictureNetworks = http::ParseNetworkList(run.host.Options().pictureNetworks);
    submitOptions.random = &composer.Random();
    std::string answer;
    const SubmitOutcome outcome = Submit(run, site, n, title, body, answer, submitOptions);

    if (outcome.published)
        Succeeded(run, site, n, article, title, answer, outcome.lookedUpId);
    else if (!Failed(run, site, n, article, title, answer, outcome.mayBeInShop))
        return false;

    // Also after the step that ended the site by its quota: the shop sees the same spacing whatever the quota.
    if (!synchronous) {
        const int wait = sites::RandomBetween(
            composer.Random(), ToMilliseconds(site.intervalMin), ToMilliseconds(site.intervalMax));
        WaitWithEvents(wait, &run.stopFlag);
    }
    return true;
}

} // namespace kc::run
