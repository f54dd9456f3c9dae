// The list editor: the program's multi-line input and text viewer window. The list buttons edit their
// lists in it, and the help text, tool explanations and batch inputs are shown in it.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace kc::gui {

// One use of the editor.
struct EditorRequest {
    QString hint; // the read-only box at the top; empty: "请输入数据：" or, view only, "以下为信息详情："
    QString title; // the caption; empty: "输入：" or, view only, "信息："
    QString text; // the body's first text (CR LF line ends)
    int inputMode = 0; // the body's input method: 0 as the user has it, 1 on, 2 off, 3 disabled
    int width = 0; // wanted size of the text area in pixels; 0 keeps the window's own
    int height = 0;
    bool viewOnly = false; // shows the text: read-only, one "关闭" button, no result
    bool scrollBars = false; // both scroll bars, lines not wrapped
    int margin = 5; // gap between the window's edge and the controls; 0 or less means 5
    bool maximized = false;
    int fileButtons = 0; // 1 "内容", 2 "文件名", 3 both, anything else neither
};

// Opens the editor modally over owner. The body's text (CR LF line ends) when OK was pressed; nothing when
// the user cancelled or closed the window, and at once when an editor is already open.
std::optional<QString> OpenListEditor(const EditorRequest& request, QWidget* owner);

class ListEditorWindow : public QDialog {
    Q_OBJECT
public:
    ListEditorWindow(const EditorRequest& request, QWidget* owner);
    ~ListEditorWindow() override;

    // Whether an editor window exists (only one may), and that window (null when none).
    static bool IsOpen();
    static ListEditorWindow* Current();

    bool Accepted() const { return m_accepted; }
    // The body's text as OK took it, CR LF line ends.
    QString Result() const { return m_result; }
    // The body's text now, CR LF line ends.
    QString BodyText() const;

    // Escape: as the close box, with its question after a change.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void ApplyRequest();
    void LayOut();
    int HintHeight(int width) const;
    void Restore();
    void Paste();
    void AppendFiles(bool contents);
    // The close box's question, asked only when the text changed and a result is wanted.
    bool MayDiscard();

    EditorRequest m_request;
    int m_margin = 5;
    bool m_accepted = false;
    QString m_result;

    QPlainTextEdit* m_hint = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QFrame* m_bar = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_fileNames = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kc::gui
