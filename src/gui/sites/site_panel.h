// The settings panel: the shared controls that show the selected site, and the rules that enable them.
#pragma once

#include "sites/site_config.h"

#include <QString>

#include <string>

class QWidget;

namespace kc::gui {

struct MainControls;

class SitePanel {
public:
    SitePanel(MainControls& controls, QWidget* window);
    SitePanel(const SitePanel&) = delete;
    SitePanel& operator=(const SitePanel&) = delete;

    // Wires the panel's own handlers: the enabling rules, the tail-block mode, the global quota box and the
    // folder button (click chooses, right click opens).
    void Connect();

    // A new record holding the panel's values (domain and administration directory normalised, an empty
    // directory read as "dede"); run-time fields stay at their initial values.
    sites::SiteConfig ReadPanel() const;
    // Writes a record into the panel, then applies the enabling rules.
    void ShowSite(const sites::SiteConfig& site);
    // The site fields the window shows (domain and directory normalised, user, password, encoding, security
    // code, https) in a new record with a client of its own; the interactive back-end tools work on it.
    sites::SiteConfig SiteFromMainWindow() const;
    // The category ids the panel stands for: the checked items of the tree, or, while the tree holds no
    // item, the ids of the site it shows (a site whose categories were never read keeps its ids).
    std::string CategoryIds() const;
    // The main window's state with the site list left out: changes with any control but the list.
    std::string PanelFingerprint() const;

    // The site (label) whose categories the tree holds: the site shown last, or the site a read was made for.
    // A tree read from one shop is not another shop's, even while the panel is typed over with a new site.
    const std::string& TreeOwner() const { return m_treeOwner; }
    void SetTreeOwner(std::string label) { m_treeOwner = std::move(label); }
    // Empties the tree and the ids the panel stands for: the panel then holds no category at all.
    void ClearCategories();
    // Shows the category tree, ticks and selected item of site, as the panel's own (the tree's owner is site).
    void ShowCategoriesOf(const sites::SiteConfig& site);
    // A failed read for a site typed over the panel takes the tree of the site shown before out of view (it is
    // not the typed site's), without giving it up: that site keeps its stored tree when the panel goes into
    // it again, and the panel shows it again when its domain and user are typed back. Cleared when a site is
    // shown or a read succeeds.
    void WithholdCategories();
    const std::string& WithheldFrom() const { return m_withheldFrom; }
    void ForgetWithheld() { m_withheldFrom.clear(); }

    void ApplyEnablingRules();
    void UpdateTailBlockMode();
    // The global quota box is usable exactly while its check box is checked.
    void UpdateGlobalQuota();

    // The folder button: choose the article folder / open it (a program when it names an .exe).
    void ChooseArticleFolder();
    void OpenArticleFolder();

private:
    MainControls& m_c;
    QWidget* m_window;
    std::string m_idsWithoutTree;
    std::string m_treeOwner;
    std::string m_withheldFrom; // the site (label) whose tree a failed read took out of view
};

// The decimal text in which the panel shows a number: integers plainly, intervals in their shortest
// single-precision form ("0.01", not "0.009999999776").
QString PanelNumberText(int32_t value);
QString PanelNumberText(float value);

} // namespace kc::gui
