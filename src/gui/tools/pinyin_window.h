// The pinyin converter window: Chinese text in, pinyin out, in the case mode and form chosen.
#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::gui {

class PinyinWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own owned by owner, its options restored from the section "汉字拼音转换器".
    PinyinWindow(config::ConfigStore& store, QWidget* owner);

    // "转换拼音": converts the text box into the result box.
    void Convert();
    // "粘贴汉字": the clipboard's text replaces the text box's.
    void PasteText();
    // "复制结果": the result box's text onto the clipboard.
    void CopyResult();
    // The two keep boxes are usable exactly while "清除非字母" is checked.
    void ApplyEnablingRule();
    // The case mode the radio buttons choose (0 when none is selected).
    int CaseMode() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    // The stored controls, in the order they are restored.
    std::vector<QWidget*> StoredControls() const;

    config::ConfigStore& m_store;
    QPlainTextEdit* m_input = nullptr;
    QPushButton* m_paste = nullptr;
    QRadioButton* m_firstCapital = nullptr;
    QRadioButton* m_eachCapital = nullptr;
    QRadioButton* m_upper = nullptr;
    QRadioButton* m_lower = nullptr;
    QCheckBox* m_initials = nullptr;
    QCheckBox* m_lettersOnly = nullptr;
    QCheckBox* m_keepSpaces = nullptr;
    QCheckBox* m_keepLineBreaks = nullptr;
    QCheckBox* m_firstReading = nullptr;
    QPushButton* m_convert = nullptr;
    QPlainTextEdit* m_result = nullptr;
    QPushButton* m_copy = nullptr;
    bool m_converting = false;
    bool m_closePending = false;
};

// Opens the converter owned by owner (the batch tool window), or brings the one it has to the front.
PinyinWindow* OpenPinyinWindow(QWidget* owner, config::ConfigStore& store);

} // namespace kc::gui
