// Editing the site list: commits of the panel into site records, the list buttons, Shift ranges, the
// per-site stop and the list's caption.
#pragma once

#include "ecshop/categories.h"
#include "sites/site_config.h"
#include "sites/site_list.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

class QLineEdit;
class QWidget;

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::gui {

struct MainControls;
class SitePanel;
class SiteLabels;

enum class EnableMode { CheckAll, UncheckAll, Invert };

class SiteListEditor {
public:
    SiteListEditor(MainControls& controls, SitePanel& panel, sites::SiteList& list, config::ConfigStore& store,
        SiteLabels& labels, bool& settingsDirty, QWidget* window);
    SiteListEditor(const SiteListEditor&) = delete;
    SiteListEditor& operator=(const SiteListEditor&) = delete;

    // Wires the list's and the buttons' handlers.
    void Connect();

    // Writes the panel into a new site (modify false) or over site index (the selected line when -1).
    // Returns the selected line, or -1 when nothing was written; silent suppresses every message box.
    int CommitPanel(bool modify, int index = -1, bool silent = false);
    // silent: a panel that fails the checks stays uncommitted without a message.
    void CommitPanelIfChanged(bool silent = false);
    // Why the panel's changes cannot go into the selected site (a missing domain, user or password, or the
    // label of another site), or empty text when they can or nothing changed.
    QString UncommittablePanel() const;
    // Why a value the panel shows cannot be a setting (a domain with spaces inside or a port that is no port, a
    // range whose first bound is above the second), or empty text. A commit refuses such a panel.
    QString PanelValueProblem() const;
    // Whether the panel holds a state its site may take without the user asking (the periodic save): it shows
    // the selected site under that site's own domain and user, and no field of it is being typed in (a field
    // counts as typed in from its first edit until the focus moves to another control).
    bool PanelAtRest() const;
    void OnSiteSelected(bool force);

    void AddSite();
    void DeleteSite();
    void ClearSites();
    void MoveSiteUp();
    void MoveSiteDown();
    void SetAllEnabled(EnableMode mode);
    void OnSiteCheckChanged(int row);
    void StopSelectedSite();
    void PersistEnabled(int index);
    void RefreshListCaption();

    void ExportSites();
    void ImportSites();

    // Adds the lines of records the list gained outside the editor (LoadSites) and refreshes the caption.
    void ShowNewLines();
    // Selects a line without running the selection handler (-1: none).
    void SelectLine(int row);
    // The same from inside the selection handler: the highlight stays on row after the click is handled.
    void SelectLineAfterClick(int row);

    // While a run's workers use the records, commits wait here and reach the records when the run ends.
    void SetRecordsInUse(bool inUse) { m_recordsInUse = inUse; }
    bool RecordsInUse() const { return m_recordsInUse; }
    void ApplyDeferredCommits();
    // The record of site index as the user last committed it (a waiting commit included).
    const sites::SiteConfig& Record(int index) const;
    // The list as it should be saved: the records with the waiting commits applied.
    const sites::SiteList& ListForSaving();
    // A category read that ended after the panel had moved to another site goes into the record it was made
    // for, when line index still holds that site (label). Returns whether it was stored.
    bool StoreCategoriesOf(int index, const std::string& label, const std::vector<ecshop::CategoryItem>& items);
    // Changes the record of site index (0-based), or the commit waiting for it while a run uses the records.
    void ChangeRecord(int index, const std::function<void(sites::SiteConfig&)>& change);
    int SiteCount() const;
    // A run wrote a site's unused titles back (0-based index).
    void TitlesWrittenBack(int index, const std::string& titles);

    // Asks the run to stop one site (the run engine installs this; by default the record's flag is set).
    void SetStopRequester(std::function<void(int index)> requester) { m_stopRequester = std::move(requester); }

    int PreviousSite() const { return m_previousSite; }
    void SetPreviousSite(int index) { m_previousSite = index; }
    const std::string& StoredPanelFingerprint() const { return m_panelFingerprint; }
    // The panel as it is now counts as unchanged (after it was written into its record).
    void RememberPanel();

private:
    // The first of domain, user and password that is empty, as the message that says so; empty text when none.
    static QString MissingField(const sites::SiteConfig& record);
    // The line of another site (not except) with record's label, or -1.
    int DuplicateOf(const sites::SiteConfig& record, int except) const;
    int CommitRecord(sites::SiteConfig record, bool modify, int index, bool silent);
    // The panel's domain or user was typed in. When they no longer name the site shown, the user has left that
    // site for a new one: what the panel holds for that site goes into it, under its own domain and user.
    void OnIdentityEdited();
    // The panel counts as just shown or committed: no field is being typed in, and it names its site.
    void ForgetEdits();
    void SetLineFromRecord(int index);
    // The line's badge names the kind of its site (as Record has it).
    void ShowKind(int row);
    void PublishLabels();
    bool ShiftHeld() const;

    MainControls& m_c;
    SitePanel& m_panel;
    sites::SiteList& m_list;
    config::ConfigStore& m_store;
    SiteLabels& m_labels;
    bool& m_settingsDirty;
    QWidget* m_window;

    int m_previousSite = -1;
    bool m_commitSuppressed = false;
    int m_lastClicked = 0;
    std::string m_panelFingerprint;
    QPointer<QLineEdit> m_fieldInProgress; // the panel field typed in and not yet left
    bool m_identityLeft = false; // the panel's domain or user were typed away from the site shown
    bool m_recordsInUse = false;
    std::map<int, sites::SiteConfig> m_deferred;
    sites::SiteList m_saving;
    std::function<void(int)> m_stopRequester;
};

} // namespace kc::gui
