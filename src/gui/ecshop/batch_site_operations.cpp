// The batch tool's operations on the site list: sites imported from lines (their categories read on the way),
// every site's categories read, the shown site's settings copied to others.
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

#include "config/config_store.h"
#include "gui/state/control_state.h"
#include "run/event_wait.h"
#include "sites/site_line.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <QGroupBox>

#include <cmath>

namespace kc::gui {
namespace {

// The hint shows the field order of a site line, one example line, and how check boxes and
// drop-downs are written.
QString ImportHint()
{
    return QStringLiteral("一行一个站点配置，每个站点配置的不同参数以‘|’隔开") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("格式：域名|用户|密码|编码|后台目录|安全码|使用HTTPS发布|文章目录|文件过滤|文件编码|更新数量|"
                         "每篇间隔秒1|每篇间隔秒2|删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型|后台类型")
        + QStringLiteral("\r\n") + QStringLiteral("例子：")
        + QStringLiteral(
            "www.example.com|admin|admin123|0|admin||假|/home/user/文章/站点1|*.*|0|0|0.01|0.03|假|假|假|0")
        + QStringLiteral("\r\n\r\n")
        + QStringLiteral(
            "（没有提供设置的参数将沿用主界面的当前设定值；复选框的值，打勾为‘真’，不打勾为‘假’；弹出框的值，"
            "从 0 开始按顺序；后台类型 0 为 EcShop 网店，1 为 WordPress 网站，可以不写；导入期间请不要操作主界面）");
}

} // namespace

using batch_tool::IntegerOf;
using batch_tool::PumpWindowEvents;

// Drives the main window: each line is applied over the panel's current values, added as a new
// site, optionally given its categories, then stored again. Runs on the window thread, pumping
// events between steps, so the window can be closed or deleted at any step.
void BatchToolWindow::ImportSiteLines()
{
    EditorRequest request;
    request.text = m_siteLines->toPlainText();
    request.hint = ImportHint();
    request.title = QStringLiteral("批量导入站点");
    request.width = 700;
    // A cancelled editor leaves the stored text and the site list unchanged.
    const std::optional<QString> typed = OpenListEditor(request, &m_main);
    if (!typed)
        return;
    QString shown = *typed;
    m_siteLines->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // Nulls itself if the window is deleted while events run, hence the check after every pump and
    // main-window call.
    QPointer<BatchToolWindow> self(this);
    SiteListEditor& editor = m_main.ListEditor();
    SitePanel& panel = m_main.Panel();
    // Stores pending panel edits for the site shown before the import starts writing lines into
    // the panel.
    editor.CommitPanelIfChanged();
    int imported = 0;
    std::string failures;
    std::string unread; // imported sites whose categories could not be read
    // Splits only on CR LF, as the editor returns it.
    const QStringList lines = typed->split(QStringLiteral("\r\n"));
    // i counts lines, including blank ones, so the caption shows the line reached; with a blank
    // second line, the third line shows 3.
    for (int i = 1; i <= lines.size(); ++i) {
        // m_closed is set by closeEvent, which keeps the window alive but hidden until the
        // operation returns.
        if (!self || m_closed)
            return; // the window was closed: the import ends here, without a summary
        // A second press has switched the caption to the stopping text (see Press).
        if (Stopping(m_import))
            break;
        const std::string line = FromQString(lines[i - 1]);
        if (line.empty())
            continue; // a blank line, as a last line break leaves, is no site
        m_import->setText(QStringLiteral("已导入 ") + QString::number(i) + QStringLiteral(" 个站点"));
        // Lets the caption repaint and a stop press arrive.
        PumpWindowEvents();
        if (!self)
            return;
        // Starts from the panel's values, so fields missing from the line keep the main window's
        // current settings.
        sites::SiteConfig record = panel.ReadPanel();
        sites::ApplySiteLine(record, line);
        panel.ShowSite(record);
        PumpWindowEvents();
        if (!self)
            return;
        // Returns the new line's index, or -1 when the site was not added.
        const int added = editor.CommitPanel(false, -1, true);
        if (added == -1) {
            failures += line + "\r\n";
            continue;
        }
        ++imported;
        // Shows the added site, so the category read below works on it.
        editor.OnSiteSelected(true);
        PumpWindowEvents();
        if (!self)
            return;
        if (m_readOnImport->isChecked()
            && m_main.CategoryTree().OnReadButton(true) != ecshop::CategoryReadOutcome::Read) {
            if (!self)
                return;
            // The panel still holds the tree of the site shown before: stored with this site, it would send
            // a run into another shop's category ids. The site keeps no category instead, and the result says so.
            panel.ClearCategories();
            unread += line + "\r\n";
        }
        if (!self)
            return;
        if (m_checkAll->isChecked())
            m_main.CategoryTree().SetChecks(ecshop::CategoryChecks::All);
        PumpWindowEvents();
        if (!self)
            return;
        // The second commit writes the read or cleared categories and ticks into the added line.
        editor.CommitPanel(true, added, true);
        editor.RememberPanel();
        editor.RefreshListCaption();
        // Seconds as typed, so "1.5" waits 1,500 ms; NaN, infinity, zero and negatives skip the
        // wait, and the 86,400,000 ms cap (24 hours) keeps the int cast in range.
        const double delay = config::ParseNumber(FromQString(m_importDelay->text()));
        if (std::isfinite(delay) && delay > 0)
            run::WaitWithEvents(static_cast<int>(std::min(delay * 1000.0, 86400000.0)));
    }
    if (!self || m_closed)
        return;
    // A line that was not added leaves its fields in the panel: the panel shows the selected site again, so
    // a later commit cannot write them over it.
    editor.OnSiteSelected(true);
    // The total comes from the site list, so it includes sites that were there before the import.
    QString summary = QStringLiteral("导入完成：导入了 ") + QString::number(imported)
        + QStringLiteral(" 个站点，现在总共有 ") + QString::number(m_main.Controls().siteList->count())
        + QStringLiteral(" 个站点");
    if (!unread.empty())
        summary += QStringLiteral("\r\n其中有站点没能读取分类列表（登录失败或没有找到分类），这些站点没有设置分类，"
                                  "请检查后重新读取。");
    ShowMessage(this, summary);
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("这是导入失败的站点信息："));
    if (!unread.empty())
        ShowResult(unread, QStringLiteral("这些站点已导入，但没能读取分类列表："));
}

// Shows each site in scope, reads its tree from its back end, and stores the tree with the site's
// line.
void BatchToolWindow::ReadAllCategories()
{
    const Scope scope = ReadScope();
    const QString scopeText = scope == Scope::Current ? QStringLiteral("当前网站")
        : scope == Scope::Checked                     ? QStringLiteral("勾选网站")
                                                      : QStringLiteral("全部网站");
    if (ShowMessage(this, QStringLiteral("确定要读取") + scopeText + QStringLiteral("的分类列表？"), Buttons::OkCancel)
        != Answer::Ok)
        return;
    QPointer<BatchToolWindow> self(this);
    MainControls& c = m_main.Controls();
    SiteListEditor& editor = m_main.ListEditor();
    // Stores pending edits before ShowSiteInScope switches the panel to other sites.
    editor.CommitPanelIfChanged();
    // The count and selection are fixed at the start; Scope::Current matches only the line
    // selected now.
    const int count = c.siteList->count();
    const int selected = c.siteList->currentRow();
    int done = 0;
    QStringList droppedTicks;
    for (int i = 0; i < count; ++i) {
        if (!ShowSiteInScope(scope, i, selected))
            continue;
        PumpWindowEvents();
        if (!self)
            return;
        // done counts sites in scope, so the caption reads 1, 2, 3 even when out-of-scope lines
        // lie between them.
        ++done;
        if (Stopping(m_readAll))
            break;
        m_readAll->setText(QStringLiteral("正在读取第 ") + QString::number(done) + QStringLiteral(" 个站点"));
        // A tree that already has top-level items counts as read; such a site is neither read nor
        // committed again.
        if (m_skipRead->isChecked() && c.categoryTree->topLevelItemCount() > 0)
            continue;
        // The outcome is not checked, so a failed read is followed by the dropped-ticks query and
        // the commit below like a successful one.
        m_main.CategoryTree().OnReadButton(true);
        if (!self)
            return;
        // Ticks of categories a shop no longer has go with the new tree; the user hears which at the end.
        const QStringList dropped = m_main.CategoryTree().LastDroppedChecks();
        if (!dropped.isEmpty())
            droppedTicks << c.siteList->item(i)->text() + QStringLiteral("：") + dropped.join(QStringLiteral("、"));
        if (m_checkAll->isChecked())
            m_main.CategoryTree().SetChecks(ecshop::CategoryChecks::All);
        PumpWindowEvents();
        if (!self)
            return;
        // Writes the panel, with the new tree and ticks, into line i.
        editor.CommitPanel(true, i, true);
    }
    QString summary = QStringLiteral("批量读取完成！");
    if (!droppedTicks.isEmpty())
        summary += QStringLiteral("\r\n\r\n这些站点勾选过的分类在新的分类列表里已经没有了，勾选已去掉：\r\n")
            + droppedTicks.join(QStringLiteral("\r\n"));
    ShowMessage(this, summary);
}

// Copies the shown site's back end, article and enhancement groups to every site in scope; Current
// is refused because that site is the source.
void BatchToolWindow::CopySiteSettings()
{
    const Scope scope = ReadScope();
    if (scope == Scope::Current) {
        ShowMessage(this, QStringLiteral("请选择批处理网站为勾选网站或全部网站"), Buttons::Ok, Icon::Warning);
        return;
    }
    if (ShowMessage(this,
            QStringLiteral("确定要将当前站点配置（不包括登录信息和分类列表），复制到")
                + (scope == Scope::Checked ? QStringLiteral("勾选网站") : QStringLiteral("全部网站"))
                + QStringLiteral("？"),
            Buttons::OkCancel)
        != Answer::Ok)
        return;
    QPointer<BatchToolWindow> self(this);
    MainControls& c = m_main.Controls();
    SiteListEditor& editor = m_main.ListEditor();
    editor.CommitPanelIfChanged();
    // Only these three containers are captured, minus the category tree, which keeps the
    // confirmation's promise about categories.
    WalkOptions options;
    options.includedContainers = {c.backEndGroup, c.articleGroup, c.enhanceGroup};
    options.excludedNames = {c.categoryTree->objectName()};
    // Taken once, before the loop changes what the panel shows.
    const std::string snapshot = WindowSnapshot(&m_main, options);
    const int count = c.siteList->count();
    int done = 0;
    for (int i = 0; i < count; ++i) {
        // -1 is only an argument placeholder, since Current was refused above.
        if (!ShowSiteInScope(scope, i, -1))
            continue;
        PumpWindowEvents();
        if (!self)
            return;
        ++done;
        if (Stopping(m_copySettings))
            break;
        m_copySettings->setText(QStringLiteral("复制到第 ") + QString::number(done) + QStringLiteral(" 个"));
        // Writes the snapshot over the panel now showing site i, then commits it to that line.
        ApplyWindowSnapshot(&m_main, snapshot, options);
        PumpWindowEvents();
        if (!self)
            return;
        editor.CommitPanel(true, i, true);
    }
    ShowMessage(this, QStringLiteral("批量复制完成！"));
}

} // namespace kc::gui
