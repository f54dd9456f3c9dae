// The batch tool window: back-end operations over many sites (create categories, delete articles, delete
// categories) and site-list operations (import sites from lines, read every site's categories, copy one
// site's settings), each walking the sites through the main window's list and panel.
#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::gui {

class MainWindow;

class BatchToolWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by the main window; its controls come back as they were left.
    explicit BatchToolWindow(MainWindow& main);

    // The caption a running operation's button shows after a press asked it to stop.
    static QString StoppingCaption();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Scope { Current, Checked, All };

    void Build();
    void ApplyCountRule();
    Scope ReadScope() const;
    // The caption protocol: a press on a running operation's button asks it to stop; otherwise the
    // operation runs, unless another one is running.
    void Press(QPushButton* button, const QString& idle, const std::function<void()>& operation);
    // What a back-end operation does on one logged-in site; it runs on the walk's own thread and writes its
    // summary lines into the walk's summary.
    using SiteJob = std::function<void(sites::SiteConfig& site, std::string& summary)>;
    // The frame of the back-end operations: logs into each site in scope and runs the operation's job on it.
    // The sites are chosen and shown through the main window on the window thread, where jobForSite also
    // reads the operation's boxes for that site; the login and the job run on a thread of the walk's own.
    // So a modal window opened meanwhile (a message box, "疑点说明") holds nothing up: its event loop runs
    // the window thread's part. Returns when the walk has ended; summary gets the login failures and what
    // the jobs wrote, in list order.
    void WalkSites(QPushButton* button, const QString& loginSuffix, const std::function<SiteJob()>& jobForSite,
        std::string& summary);
    // Shows a running operation's progress on its button, from the walk's thread; a press that asked it to
    // stop keeps its caption.
    void PostCaption(QPushButton* button, const std::string& internal);
    void ShowResult(const std::string& text, const QString& title);
    bool Stopping(const QPushButton* button) const;
    // Whether line is in scope; if so the main window's panel shows it (selected without committing the panel
    // shown before). In the current-site scope only the selected line is, and it is shown already.
    bool ShowSiteInScope(Scope scope, int line, int selected);

    void CreateCategories(bool fromFiles);
    // The question before a deletion of the ids from-to of what ("文章", "分类"); true when the user agrees.
    bool ConfirmDeletion(const QLineEdit* from, const QLineEdit* to, const QString& what);
    void DeleteArticles();
    void DeleteCategories();
    void ImportSiteLines();
    void ReadAllCategories();
    void CopySiteSettings();

    MainWindow& m_main;
    std::string m_keptFingerprint;
    std::atomic<bool> m_stop{false}; // also read by the walk's thread
    int m_walkLoginFailures = 0; // sites of the last walk that could not log in (written by the walk's thread)
    bool m_running = false;
    bool m_closed = false;

    QRadioButton* m_current = nullptr;
    QRadioButton* m_checked = nullptr;
    QRadioButton* m_all = nullptr;
    QPushButton* m_deleteArticles = nullptr;
    QCheckBox* m_forGood = nullptr; // 选择框彻底删除: gone at once, not to a trash where the site has one
    QLineEdit* m_articleFrom = nullptr;
    QLineEdit* m_articleTo = nullptr;
    QPushButton* m_deleteCategories = nullptr;
    QLineEdit* m_categoryFrom = nullptr;
    QLineEdit* m_categoryTo = nullptr;
    QPushButton* m_createCategories = nullptr;
    QLineEdit* m_parentId = nullptr;
    QLineEdit* m_countMin = nullptr;
    QLineEdit* m_countMax = nullptr;
    QComboBox* m_spread = nullptr;
    QCheckBox* m_showInNav = nullptr;
    QPlainTextEdit* m_categoryList = nullptr;
    QPlainTextEdit* m_siteLines = nullptr;
    QPushButton* m_import = nullptr;
    QCheckBox* m_readOnImport = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QLineEdit* m_importDelay = nullptr;
    QPushButton* m_readAll = nullptr;
    QCheckBox* m_skipRead = nullptr;
    QPushButton* m_copySettings = nullptr;
    QPushButton* m_pinyin = nullptr;
    QPushButton* m_randomText = nullptr;
};

// Opens the batch tool window, or brings the open one to the front.
BatchToolWindow* OpenBatchTool(MainWindow& main);

// The title over a batch operation's result: "全部删除完成！" only when nothing failed; otherwise what failed
// (failures in unit, sites that could not log in), or that the user stopped it.
QString BatchResultTitle(const QString& verb, int failures, const QString& unit, int loginFailures, bool stopped);

} // namespace kc::gui
