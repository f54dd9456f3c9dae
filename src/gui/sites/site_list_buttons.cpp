// The site list's buttons: add, delete, clear, move a line up or down, the enabling marks, and the stop of one
// site during a run.
#include "gui/sites/site_list_editor.h"

#include "config/config_store.h"
#include "gui/common/check_list_box.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_controls.h"
#include "gui/sites/site_panel.h"
#include "text/literal.h"

#include <QPushButton>

#include <algorithm>

namespace kc::gui {
namespace {

const std::string& EnabledKey()
{
    return KC_TEXT("启用");
}

} // namespace

// Writes the panel as a new site at the end of the list, with a message box when the panel fails
// the checks.
void SiteListEditor::AddSite()
{
    CommitPanel(false, -1, false);
}

void SiteListEditor::DeleteSite()
{
    const int selected = m_c.siteList->currentRow();
    if (selected < 0) {
        ShowMessage(m_window, QStringLiteral("请先选定一个站点配置再删除！"));
        return;
    }
    // With no previous site, the OnSiteSelected call below shows the new selection without
    // committing the panel into a line that is gone or now holds another site.
    m_previousSite = -1;
    {
        // The blocker stops takeItem from firing the selection handler while the records still
        // hold the removed site.
        const QSignalBlocker blocker(m_c.siteList);
        delete m_c.siteList->takeItem(selected);
    }
    m_list.sites.erase(m_list.sites.begin() + selected);
    m_list.lines.erase(m_list.lines.begin() + selected);
    // Waiting commits are keyed by line index, and the erase shifts every later index, so they
    // would land on the wrong sites.
    m_deferred.clear();
    const int count = m_c.siteList->count();
    // Keeps the same row, which now holds the next site, or the new last row. With three sites,
    // deleting row 2 selects row 1; deleting the only site selects -1, and OnSiteSelected then
    // applies the panel's enabling rules.
    SelectLine(selected < count ? selected : count - 1);
    OnSiteSelected(false);
    RefreshListCaption();
    PublishLabels();
}

void SiteListEditor::ClearSites()
{
    if (ShowMessage(m_window, QStringLiteral("确实要清空所有站点配置吗？"), Buttons::OkCancel) != Answer::Ok)
        return;
    {
        const QSignalBlocker blocker(m_c.siteList);
        m_c.siteList->clear();
    }
    m_list.sites.clear();
    m_list.lines.clear();
    m_deferred.clear();
    // The panel keeps what it shows, but no longer belongs to a site that could take its edits.
    m_previousSite = -1;
    // A later Shift-click range starts from the top line.
    m_lastClicked = 0;
    RefreshListCaption();
    PublishLabels();
}

void SiteListEditor::MoveSiteUp()
{
    const int selected = m_c.siteList->currentRow();
    if (selected < 0) {
        ShowMessage(m_window, QStringLiteral("请选中一个网站配置再向上移动"));
        return;
    }
    if (selected == 0)
        return;
    // Panel edits go into the selected site while it is still on its old line.
    CommitPanelIfChanged();
    std::swap(m_list.sites[static_cast<size_t>(selected)], m_list.sites[static_cast<size_t>(selected - 1)]);
    SetLineFromRecord(selected);
    SetLineFromRecord(selected - 1);
    SelectLine(selected - 1);
    // The panel still shows the moved site, now on the line above.
    m_previousSite = selected - 1;
    m_lastClicked = selected - 1;
    PublishLabels();
}

void SiteListEditor::MoveSiteDown()
{
    const int selected = m_c.siteList->currentRow();
    if (selected < 0) {
        ShowMessage(m_window, QStringLiteral("请选中一个网站配置再向下移动"));
        return;
    }
    // With three lines, selected 2 gives 3 >= 3, so the last line stays put.
    if (selected + 1 >= m_c.siteList->count())
        return;
    CommitPanelIfChanged();
    std::swap(m_list.sites[static_cast<size_t>(selected)], m_list.sites[static_cast<size_t>(selected + 1)]);
    SetLineFromRecord(selected);
    SetLineFromRecord(selected + 1);
    SelectLine(selected + 1);
    m_previousSite = selected + 1;
    m_lastClicked = selected + 1;
    PublishLabels();
}

void SiteListEditor::SetAllEnabled(EnableMode mode)
{
    // Ticks stay as they are while a run uses the records.
    if (IsRunActive(m_c))
        return;
    for (int row = 0; row < m_c.siteList->count(); ++row) {
        // Invert flips each line's current tick.
        const bool checked = mode == EnableMode::CheckAll ? true
            : mode == EnableMode::UncheckAll              ? false
                                                          : !m_c.siteList->IsChecked(row);
        m_c.siteList->SetChecked(row, checked);
        PersistEnabled(row);
    }
}

void SiteListEditor::OnSiteCheckChanged(int row)
{
    if (row < 0 || row >= m_c.siteList->count())
        return;
    if (IsRunActive(m_c)) {
        // During a run, a tick the user toggled is set back to the record's enabled flag.
        m_c.siteList->SetChecked(row, m_list.sites[static_cast<size_t>(row)].enabled);
        return;
    }
    PersistEnabled(row);
}

void SiteListEditor::StopSelectedSite()
{
    const int selected = m_c.siteList->currentRow();
    if (selected < 0) {
        // Nothing is selected, so the button is disabled and nothing is stopped.
        m_c.stopSiteButton->setEnabled(false);
        return;
    }
    sites::SiteConfig& site = m_list.sites[static_cast<size_t>(selected)];
    // Sites that are unticked or have already ended are left alone.
    if (!site.enabled || site.ended)
        return;
    if (m_stopRequester)
        m_stopRequester(selected);
    else
        sites::SetSiteStopRequested(site, true);
}

void SiteListEditor::PersistEnabled(int index)
{
    if (index < 0 || index >= static_cast<int>(m_list.Count()))
        return;
    const bool checked = m_c.siteList->IsChecked(index);
    m_list.sites[static_cast<size_t>(index)].enabled = checked;
    m_list.lines[static_cast<size_t>(index)].checked = checked;
    // The waiting commit takes the tick too, so ApplyDeferredCommits does not bring back the old
    // one.
    if (auto deferred = m_deferred.find(index); deferred != m_deferred.end())
        deferred->second.enabled = checked;
    // Config sections count from 1: index 0 is written under SiteSection(1).
    m_store.SelectSection(sites::SiteSection(index + 1));
    m_store.WriteBool(EnabledKey(), checked);
}

} // namespace kc::gui
