// The random text generator window: groups of random digits and letters, or of Chinese characters.
#pragma once

#include "tools/random_text.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::gui {

class RandomTextWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own owned by owner, its options and counts restored from the section "随机文本生成器".
    RandomTextWindow(config::ConfigStore& store, QWidget* owner);

    // The generate buttons: start a run of the kind, or ask the running one to stop. A run makes and shows
    // its groups a slice of about 20 ms at a time and returns to the event loop between slices, so the
    // window stays responsive and a press of the running button stops it at once; a small run is done
    // before this returns.
    void Generate(tools::RandomTextKind kind);
    // "复制结果": the result onto the clipboard.
    void CopyResult();
    // The table the radio buttons choose: 0 "最常用" (also when none is selected), 1 "一般常用", 2 "次要常用".
    int Table() const;
    bool IsRunning() const { return m_running; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    std::vector<QWidget*> StoredControls() const;
    // One slice of the run, then the next one queued, or the end of the run.
    void ContinueRun();
    void FinishRun();

    config::ConfigStore& m_store;
    QCheckBox* m_digits = nullptr;
    QCheckBox* m_lower = nullptr;
    QCheckBox* m_upper = nullptr;
    QCheckBox* m_fullWidth = nullptr;
    QRadioButton* m_mostFrequent = nullptr;
    QRadioButton* m_common = nullptr;
    QRadioButton* m_lessCommon = nullptr;
    QCheckBox* m_traditional = nullptr;
    QLineEdit* m_low = nullptr;
    QLineEdit* m_high = nullptr;
    QLineEdit* m_groups = nullptr;
    QPushButton* m_alnumButton = nullptr;
    QPushButton* m_hanziButton = nullptr;
    QPushButton* m_copy = nullptr;
    QPlainTextEdit* m_result = nullptr;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_closePending = false;
    tools::RandomTextKind m_kind = tools::RandomTextKind::kAlnum;
    std::unique_ptr<tools::RandomTextMaker> m_maker;
    int m_sliceGroups = 0;
};

// Opens the generator owned by owner (the batch tool window), or brings the one it has to the front.
RandomTextWindow* OpenRandomTextWindow(QWidget* owner, config::ConfigStore& store);

} // namespace kc::gui
