// The service settings window: the credentials and choices of the outside text services, a preview that
// runs one of them on a sample title and body, and the batch that runs it over the files of a folder.
#pragma once

#include "services/service_settings.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kc::gui {

class MainWindow;

class ServiceSettingsWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by the main window; its controls come back from section "外调接口".
    explicit ServiceSettingsWindow(MainWindow& main);

    // Every service's credentials and choices as the controls show them now, saved or not.
    services::ServiceCredentials CurrentCredentials() const;
    // The service the preview's radio buttons choose.
    services::TextService CurrentService() const;
    // Runs the chosen service on title and body with the current credentials; both come back as the
    // service left them. The service's result text, empty when it failed.
    std::string RunPreviewService(std::string& title, std::string& body);

    // The buttons' handlers.
    void StartPreview();
    void PressBatch();
    void CopyConfiguration();
    void PasteConfiguration();

    // True while a preview call or a batch is under way.
    bool IsBusy() const { return m_busy != Busy::kIdle; }

    static QString BatchIdleCaption();
    static QString BatchStoppingCaption();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Busy { kIdle, kPreview, kBatch };

    // One service group's registration link and the help label it shows on hover.
    struct HelpLink {
        QGroupBox* group = nullptr;
        QLabel* link = nullptr;
        QLabel* help = nullptr;
    };

    void Build();
    QGroupBox* BuildBaiduGroup();
    QGroupBox* BuildIflytekGroup();
    QGroupBox* BuildCoreWordsGroup();
    QGroupBox* BuildRewriteGroup();
    QWidget* BuildPictureRow();
    QGroupBox* BuildSearchPushGroup();
    QGroupBox* BuildPreviewGroup();
    void AddHelpLink(size_t index, QGroupBox* group, const char16_t* helpName, const char16_t* help, const char* url);
    void ShowHelp(size_t index);
    void RunBatch(const QString& folder);
    // Ends a piece of work: a close asked for meanwhile happens now.
    void EndWork();

    MainWindow& m_main;
    std::string m_keptFingerprint;
    Busy m_busy = Busy::kIdle;
    bool m_stop = false;
    bool m_closePending = false;

    std::array<HelpLink, 4> m_helpLinks;
    // Starts when the mouse rests on a link; the help label shows when it fires.
    QTimer m_hoverTimer;
    // Hides a shown help label once the mouse has been off its link for about a second.
    QTimer m_hideTimer;
    size_t m_hovered = 0;

    QLineEdit* m_baiduAppId = nullptr;
    QLineEdit* m_baiduApiKey = nullptr;
    QLineEdit* m_baiduSecretKey = nullptr;
    std::array<QRadioButton*, 3> m_baiduTarget{};
    QLineEdit* m_iflytekAppId = nullptr;
    QLineEdit* m_iflytekApiKey = nullptr;
    std::array<QRadioButton*, 3> m_iflytekTarget{};
    QLineEdit* m_coreWordsApiKey = nullptr;
    std::array<QRadioButton*, 3> m_coreWordsTarget{};
    QLineEdit* m_rewriteApiKey = nullptr;
    QCheckBox* m_skipOnFailure = nullptr;
    QCheckBox* m_rewriteTitle = nullptr;
    std::array<QRadioButton*, 3> m_overLength{};
    QLineEdit* m_lengthLimit = nullptr;
    QLineEdit* m_pictureNetworks = nullptr;
    QCheckBox* m_rebuildSitemap = nullptr;
    QCheckBox* m_baiduPush = nullptr;
    QLineEdit* m_baiduPushToken = nullptr;
    QCheckBox* m_indexNowPush = nullptr;
    QLineEdit* m_indexNowKey = nullptr;
    QLineEdit* m_indexNowEndpoint = nullptr;

    QLineEdit* m_sourceTitle = nullptr;
    QPlainTextEdit* m_sourceBody = nullptr;
    QLineEdit* m_resultTitle = nullptr;
    QPlainTextEdit* m_resultBody = nullptr;
    std::array<QRadioButton*, 4> m_services{};
    QPushButton* m_pasteSource = nullptr;
    QPushButton* m_copyResult = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_batch = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_copyConfiguration = nullptr;
    QPushButton* m_pasteConfiguration = nullptr;
};

// Opens the service settings window of the main window, or brings the open one to the front.
ServiceSettingsWindow* OpenServiceSettingsWindow(MainWindow& main);

} // namespace kc::gui
