// Message boxes and the plain dialogs of the windows, with "next answer" hooks so tests never block.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QFontMetrics;
class QMessageBox;
class QWidget;

namespace kc::gui {

enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No, Open };
// OkOpen: "确定" and "打开报告" (Answer::Open), for a message about a page the user may want to see.
// ReadOnlyQuit: "只读打开" (Answer::Open) and "退出" (Answer::Cancel), for a run directory another process holds.
enum class Buttons { Ok, OkCancel, YesNo, OkOpen, ReadOnlyQuit };
enum class Icon { None, Information, Question, Warning };

struct MessageRequest {
    QString text;
    QString caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

// The caption of every message box that names no other: "信息：".
QString DefaultCaption();

// Shows a modal message box over owner (the application's windows are blocked while it is open) and
// reports the pressed button. Closing the box with its close button counts as Cancel (or No).
Answer ShowMessage(QWidget* owner, const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
    const QString& caption = DefaultCaption());

// The box ShowMessage shows, built but not shown (tests look at its size).
std::unique_ptr<QMessageBox> BuildMessageBox(
    QWidget* owner, const QString& text, Buttons buttons, Icon icon, const QString& caption);
// The narrowest a message box may be so that its title bar shows the whole caption.
int MessageBoxMinimumWidth(const QFontMetrics& metrics, const QString& caption);

// The folder a file or folder dialog opens in: start, or the run directory when start is empty (never the
// process's working folder, which for a program started from the menu is the home folder).
QString DialogStartFolder(const QString& start);

// The plain dialogs. Each returns nothing when the user cancels.
// The folder browser, starting at start.
std::optional<QString> ChooseFolder(QWidget* owner, const QString& title, const QString& start);
// A multi-line text input with a hint above it.
std::optional<QString> InputText(QWidget* owner, const QString& title, const QString& hint, const QString& text);
// File dialogs; filter in Qt's form ("配置文件 (*.ini);;全部文件 (*)"), start the folder they open in.
std::optional<QString> ChooseOpenFile(
    QWidget* owner, const QString& title, const QString& filter, const QString& start = {});
std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& title, const QString& filter,
    const QString& defaultSuffix, const QString& start = {});
// Several files at once (a test's answer names them one per line).
std::optional<QStringList> ChooseOpenFiles(
    QWidget* owner, const QString& title, const QString& filter, const QString& start = {});

// Opens a page the program wrote (a report, the history) in the browser; when no browser opens it the user is
// told so, with the page's path to open by hand.
void OpenPageInBrowser(QWidget* owner, const std::filesystem::path& page);

// Test hooks. Once intercepting, no box or dialog is shown: each takes the next queued answer (a box
// without one answers its first button, a dialog without one is cancelled) and is recorded.
namespace hooks {
void Intercept(bool on);
void PushAnswer(Answer answer);
void PushDialogResult(std::optional<QString> result);
// What was asked since the last call, in order.
std::vector<MessageRequest> TakeMessages();
// Dialogs as "title|initial text", in order.
std::vector<QString> TakeDialogs();
// For modal windows of their own (viewers): true when intercepting, after recording the window as "title|".
bool InterceptWindow(const QString& title);
// For modal input windows of their own: when intercepting, records "title|text" and gives the next queued
// dialog result (the outer optional is empty when not intercepting: the window is to be shown).
std::optional<std::optional<QString>> InterceptInput(const QString& title, const QString& text);
// Answers still queued (a test that queued more than was asked has a fault).
int PendingAnswers();
} // namespace hooks

} // namespace kc::gui
