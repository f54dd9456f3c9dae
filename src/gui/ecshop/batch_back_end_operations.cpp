// The batch tool's operations on the sites' back ends: categories created from typed lines or files, articles and
// categories deleted by id ranges, each over the sites in scope through their kind's back end.
#include "gui/ecshop/batch_tool_window.h"

#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/ecshop/batch_tool_parts.h"
#include "gui/main/main_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/site_list_editor.h"
#include "gui/sites/site_panel.h"
#include "sites/site_config.h"
#include "text/literal.h"

#include "backends/back_ends.h"
#include "ecshop/batch_operations.h"
#include "sites/random_between.h"
#include "text/user_text.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <random>

namespace kc::gui {

using batch_tool::IntegerOf;

// Categories come either from the typed list, all under the parent ID box's value, or from files
// whose names give each file's parent ID; either way one flat entry list is built first and then
// shared by every site's job.
void BatchToolWindow::CreateCategories(bool fromFiles)
{
    std::vector<ecshop::CategoryEntry> entries;
    if (!fromFiles) {
        // The editor opens on the text typed last, kept in the hidden box with the window's state.
        EditorRequest request;
        request.text = m_categoryList->toPlainText();
        request.title = QStringLiteral("创建分类");
        request.hint = QStringLiteral(
            "请输入分类名列表，一行一个，将创建在父分类ID之下，父分类ID为0则创建的分类均为顶级分类。点击确定后开始创建"
            "：\r\n"
            "（如果 每个站点创建不同分类 ，则这里的分类列表循环创建于不同站点）\r\n\r\n数据格式：分类名称|关键字|描述");
        const std::optional<QString> typed = OpenListEditor(request, &m_main);
        // An empty optional ends the operation before any site is touched.
        if (!typed)
            return;
        QString shown = *typed;
        // The hidden box keeps "\n" breaks, but the parse below gets the text as returned, CR LF
        // included, since shown is a separate copy.
        m_categoryList->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // IntegerOf takes the leading integer and gives 0 when there is none, so "12abc" becomes
        // "12" and an empty box makes top-level categories.
        entries = ecshop::CategoryEntriesFromText(FromQString(*typed), std::to_string(IntegerOf(m_parentId)));
    } else {
        const std::optional<QStringList> files
            = ChooseOpenFiles(this, QStringLiteral("选择多个文件，文件名为父id，文件内容为要创建的分类列表"),
                QStringLiteral("*.txt (*.txt);;所有文件 (*)"));
        // No files chosen means nothing is created.
        if (!files)
            return;
        for (const QString& file : *files) {
            const std::string path = FromQString(file);
            std::string names;
            // Any outcome but kRead warns and skips that file while the rest still go in; 64u <<
            // 20 is 67,108,864 bytes (64 MiB).
            if (text::ReadUserTextFile(path, names, nullptr, 64u << 20) != text::RegularFile::kRead) {
                ShowMessage(this, QStringLiteral("无法读取文件：") + file, Buttons::Ok, Icon::Warning);
                continue;
            }
            const auto more = ecshop::CategoryEntriesFromText(names, std::to_string(ecshop::ParentIdOfFileName(path)));
            // Entries of all files are appended in the order the files came back, each carrying
            // its own parent ID.
            entries.insert(entries.end(), more.begin(), more.end());
        }
    }

    std::string summary;
    // WalkSites returns only after its thread has joined, so these locals captured by reference
    // outlive every job.
    std::string failures; // written by the walk's thread, read once it has ended
    int failed = 0; // the same
    // Kept across sites and handed to EntriesForSite for each one.
    size_t cursor = 0;
    // Seeded from the steady clock, so each run draws different counts.
    std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Read once on the window thread, whereas the count range and spread are read per site inside
    // jobForSite.
    const bool showInNav = m_showInNav->isChecked();
    // jobForSite runs on the window thread through WalkSites' blocking call, and the SiteJob it
    // returns runs on the walk's thread after login.
    WalkSites(
        m_createCategories, QStringLiteral("\n登录中..."),
        [&]() -> SiteJob {
            // Read for each site, as it comes: the count range and the spread.
            const int n = sites::RandomBetween(random, IntegerOf(m_countMin), IntegerOf(m_countMax));
            const auto spread
                = m_spread->currentIndex() == 0 ? ecshop::CategorySpread::kSame : ecshop::CategorySpread::kDifferent;
            // These are indexes into entries for this site, drawn from n and the spread; n is only
            // relevant when the spread is "different", which is why the count boxes are enabled
            // only then.
            std::vector<size_t> picks = ecshop::EntriesForSite(entries.size(), spread, n, cursor);
            // The picks move into the job, so each site keeps its own list even though entries
            // itself is shared.
            return [&, picks = std::move(picks)](sites::SiteConfig& site, std::string& lines) {
                const ecshop::CategoryCreation creation = backends::BackEndOf(site).CreateCategories(site, entries,
                    picks, showInNav, [&](const std::string& name, const ecshop::CategoryCreation& sofar) {
                        // An empty name posts no caption but still reports whether to go on.
                        if (!name.empty())
                            PostCaption(m_createCategories,
                                site.domain + "\r\n" + KC_TEXT("成功 ") + std::to_string(sofar.successes)
                                    + KC_TEXT(" 个；失败 ") + std::to_string(sofar.failures) + KC_TEXT(" 个；") + name);
                        return !m_stop;
                    });
                if (!creation.failedLines.empty())
                    failures += ecshop::FailedCategoriesBlock(site.domain, creation.failedLines);
                // lines is the summary WalkSites passed in, so each site adds one count line after
                // any login-failure lines.
                lines += ecshop::CountsLine(site.domain, creation.successes, creation.failures);
                failed += creation.failures;
            };
        },
        summary);
    // The idle caption replaces the last progress caption before the result windows open.
    m_createCategories->setText(QStringLiteral("批量创建分类"));
    // BatchResultTitle puts a stop first, then reports category failures here and login failures
    // counted by WalkSites.
    ShowResult(
        summary, BatchResultTitle(QStringLiteral("创建"), failed, QStringLiteral("个"), m_walkLoginFailures, m_stop));
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("失败的分类："));
}

// The question quotes the boxes' text as typed, not the leading integers the walk uses; only OK
// confirms.
bool BatchToolWindow::ConfirmDeletion(const QLineEdit* from, const QLineEdit* to, const QString& what)
{
    return ShowMessage(this,
               QStringLiteral("确定要删除 ID 从 ") + from->text() + QStringLiteral(" 到 ") + to->text()
                   + QStringLiteral(" 的") + what + QStringLiteral("吗？"),
               Buttons::OkCancel)
        == Answer::Ok;
}

void BatchToolWindow::DeleteArticles()
{
    // Read once before the question, so the confirmation names the same mode the deletion uses.
    const bool forGood = m_forGood->isChecked();
    if (!ConfirmDeletion(m_articleFrom, m_articleTo,
            forGood ? QStringLiteral("文章（彻底删除，有回收站的网站也不放入回收站）") : QStringLiteral("文章")))
        return;
    std::string summary;
    std::string failures; // written by the walk's thread, read once it has ended
    int failed = 0; // the same
    WalkSites(
        m_deleteArticles, QStringLiteral(" 登录中..."),
        [&]() -> SiteJob {
            // Re-read on the window thread for each site, so an edit made during the walk applies
            // from the next site.
            const int from = IntegerOf(m_articleFrom);
            const int to = IntegerOf(m_articleTo);
            return [&, from, to](sites::SiteConfig& site, std::string& lines) {
                // Both callbacks return !m_stop, so a stop press ends the deletion at the back
                // end's next check or after the next batch.
                const ecshop::ArticleDeletion deletion = backends::BackEndOf(site).DeleteArticles(
                    site, from, to, forGood, [&] { return !m_stop; },
                    [&](std::int64_t sent) {
                        PostCaption(m_deleteArticles,
                            site.domain + "\r\n" + KC_TEXT(" 已删除第 ") + std::to_string(sent) + KC_TEXT(" 批文章"));
                        return !m_stop;
                    });
                lines += ecshop::BatchesLine(site.domain, deletion.batchesSent);
                failures += ecshop::FailureLines(site.domain, KC_TEXT("文章ID "), deletion.failed);
                // Failures count entries of deletion.failed, and the title reports them in
                // batches.
                failed += static_cast<int>(deletion.failed.size());
            };
        },
        summary);
    m_deleteArticles->setText(QStringLiteral("批量删除文章"));
    // The note says each batch is 100 articles.
    ShowResult(summary + "\r\n\r\n" + KC_TEXT("(每批 100 篇)"),
        BatchResultTitle(QStringLiteral("删除"), failed, QStringLiteral("批"), m_walkLoginFailures, m_stop));
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("没有送达的文章批次："));
}

// Follows the same pattern as DeleteArticles, except that the failure count comes from
// deletion.failures and the failed IDs only feed the listing.
void BatchToolWindow::DeleteCategories()
{
    if (!ConfirmDeletion(m_categoryFrom, m_categoryTo, QStringLiteral("分类")))
        return;
    std::string summary;
    std::string failures; // written by the walk's thread, read once it has ended
    int failed = 0; // the same
    WalkSites(
        m_deleteCategories, QStringLiteral("\n登录中..."),
        [&]() -> SiteJob {
            const int from = IntegerOf(m_categoryFrom);
            const int to = IntegerOf(m_categoryTo);
            return [&, from, to](sites::SiteConfig& site, std::string& lines) {
                const ecshop::CategoryDeletion deletion = backends::BackEndOf(site).DeleteCategories(
                    site, from, to, [&](const ecshop::CategoryDeletion& sofar) {
                        PostCaption(m_deleteCategories,
                            site.domain + "\r\n" + KC_TEXT("成功 ") + std::to_string(sofar.successes)
                                + KC_TEXT(" 个；失败 ") + std::to_string(sofar.failures) + KC_TEXT(" 个"));
                        return !m_stop;
                    });
                lines += ecshop::CountsLine(site.domain, deletion.successes, deletion.failures);
                failures += ecshop::FailureLines(site.domain, KC_TEXT("分类ID "), deletion.failed);
                // Counts failures as the back end reports them, not the number of failed lines
                // listed.
                failed += deletion.failures;
            };
        },
        summary);
    m_deleteCategories->setText(QStringLiteral("批量删除分类"));
    ShowResult(
        summary, BatchResultTitle(QStringLiteral("删除"), failed, QStringLiteral("个"), m_walkLoginFailures, m_stop));
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("删除失败的分类："));
}

} // namespace kc::gui
