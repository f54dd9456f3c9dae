// Message boxes and dialogs over Qt, and the queues that stand in for the user in tests.
#include "gui/common/message_box.h"

#include "gui/common/qt_text.h"
#include "platform/desktop.h"
#include "platform/run_directory.h"
#include "text/native_path.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace kc::gui {
namespace {

// The process-wide test-hook state: the on switch, a queue of box answers, a queue of dialog
// results, and records of what was asked.
struct HookState {
    bool intercepting = false;
    std::deque<Answer> answers;
    // A chosen of false is a queued cancel, and its text is ignored.
    struct DialogResult {
        bool chosen = false;
        QString text;
    };
    std::deque<DialogResult> dialogResults;
    std::vector<MessageRequest> messages;
    std::vector<QString> dialogs;
};

// The state is created on the first call and shared by every function and hook in this file.
HookState& Hooks()
{
    static HookState state;
    return state;
}

// The answer given when interception is on and no answer is queued. ReadOnlyQuit gives Open, YesNo
// gives Yes, and Ok, OkCancel and OkOpen give Ok.
Answer FirstButton(Buttons buttons)
{
    if (buttons == Buttons::ReadOnlyQuit)
        return Answer::Open;
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

// Every dialog is recorded, even when nothing is queued. An empty queue means cancel. Each call
// uses up one queued result.
std::optional<QString> InterceptDialog(const QString& title, const QString& text)
{
    HookState& hooks = Hooks();
    hooks.dialogs.push_back(title + QLatin1Char('|') + text);
    if (hooks.dialogResults.empty())
        return std::nullopt;
    const HookState::DialogResult result = hooks.dialogResults.front();
    hooks.dialogResults.pop_front();
    if (!result.chosen)
        return std::nullopt;
    return result.text;
}

} // namespace

QString DefaultCaption()
{
    return QStringLiteral("信息：");
}

Answer ShowMessage(QWidget* owner, const QString& text, Buttons buttons, Icon icon, const QString& caption)
{
    HookState& hooks = Hooks();
    // Each intercepted box is recorded with its text, caption, buttons and icon before it is
    // answered.
    if (hooks.intercepting) {
        hooks.messages.push_back({text, caption, buttons, icon});
        if (hooks.answers.empty())
            return FirstButton(buttons);
        const Answer answer = hooks.answers.front();
        hooks.answers.pop_front();
        return answer;
    }
    const std::unique_ptr<QMessageBox> built = BuildMessageBox(owner, text, buttons, icon, caption);
    QMessageBox& box = *built;
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Open:
        return Answer::Open;
    default:
        // Reached when the box is closed without a listed button, for example by its close button.
        // YesNo gives No, Ok gives Ok, and OkCancel, OkOpen and ReadOnlyQuit give Cancel.
        return buttons == Buttons::YesNo ? Answer::No : (buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
    }
}

// The caller owns the returned box. Only CR LF pairs are turned into LF; lone CRs are kept.
std::unique_ptr<QMessageBox> BuildMessageBox(
    QWidget* owner, const QString& text, Buttons buttons, Icon icon, const QString& caption)
{
    auto built = std::make_unique<QMessageBox>(owner);
    QMessageBox& box = *built;
    box.setWindowTitle(caption);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(shown);
    box.setWindowModality(Qt::ApplicationModal);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::OkOpen:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Open);
        box.setDefaultButton(QMessageBox::Ok);
        box.button(QMessageBox::Open)->setText(QStringLiteral("打开报告"));
        break;
    case Buttons::ReadOnlyQuit:
        box.setStandardButtons(QMessageBox::Open | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.button(QMessageBox::Open)->setText(QStringLiteral("只读打开"));
        box.button(QMessageBox::Open)->setObjectName(QStringLiteral("按钮只读打开"));
        box.button(QMessageBox::Cancel)->setObjectName(QStringLiteral("按钮退出"));
        break;
    }
    // Relabels the primary button: Yes for YesNo, and Ok for Ok, OkCancel and OkOpen. The Open
    // button of OkOpen keeps "打开报告".
    if (buttons != Buttons::ReadOnlyQuit)
        box.button(buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok)
            ->setText(buttons == Buttons::YesNo ? QStringLiteral("是") : QStringLiteral("确定"));
    // Only OkCancel and ReadOnlyQuit have a Cancel button, and only YesNo has a No button.
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(buttons == Buttons::ReadOnlyQuit ? QStringLiteral("退出") : QStringLiteral("取消"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("否"));
    // A box sizes itself to its text alone, and a short text left the title bar too narrow for the caption
    // ("信息：" showed as "···"). A spacer across the bottom row keeps room for the caption and the title
    // bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The spacer goes in a new last row spanning every column, so the grid cannot be narrower
        // than this width.
        const int width = MessageBoxMinimumWidth(box.fontMetrics(), caption);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
            grid->columnCount());
    }
    return built;
}

int MessageBoxMinimumWidth(const QFontMetrics& metrics, const QString& caption)
{
    // The caption in a title font up to a fifth larger, the icon and three title-bar buttons beside it.
    const int captionWidth = metrics.horizontalAdvance(caption) * 6 / 5;
    // The multiplication comes before the division, so the integer arithmetic keeps the fifth. For
    // a 50-px caption and 16-px line height: 50 × 6 / 5 = 60, and 60 + 96 + 60 = 216, so the 280
    // floor wins.
    return std::max(280, captionWidth + 6 * metrics.height() + 60);
}

QString DialogStartFolder(const QString& start)
{
    if (!start.isEmpty())
        return start;
    return ToQString(text::InternalPath(platform::RunDirectory()));
}

std::optional<QString> ChooseFolder(QWidget* owner, const QString& title, const QString& start)
{
    if (Hooks().intercepting)
        return InterceptDialog(title, start);
    const QString folder
        = QFileDialog::getExistingDirectory(owner, title, DialogStartFolder(start), QFileDialog::ShowDirsOnly);
    // Qt returns an empty string on cancel, which becomes nothing here.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> InputText(QWidget* owner, const QString& title, const QString& hint, const QString& text)
{
    if (Hooks().intercepting)
        return InterceptDialog(title, text);
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* hintLabel = new QLabel(hint, &dialog);
    hintLabel->setWordWrap(true);
    hintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* editor = new QPlainTextEdit(&dialog);
    editor->setPlainText(text);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(hintLabel);
    layout->addWidget(editor, 1);
    layout->addWidget(buttons);
    dialog.resize(520, 380);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text is returned as typed, with no line-end conversion.
    return editor->toPlainText();
}

std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& start)
{
    if (Hooks().intercepting)
        return InterceptDialog(title, start);
    const QString file = QFileDialog::getOpenFileName(owner, title, DialogStartFolder(start), filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QStringList> ChooseOpenFiles(
    QWidget* owner, const QString& title, const QString& filter, const QString& start)
{
    if (Hooks().intercepting) {
        const std::optional<QString> chosen = InterceptDialog(title, start);
        if (!chosen)
            return std::nullopt;
        // The test's answer is split on "\n" with empty parts dropped, so "a\n\nb" gives [a, b].
        // An empty answer gives an empty list, whereas the real dialog's cancel gives nothing.
        return chosen->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    const QStringList files = QFileDialog::getOpenFileNames(owner, title, DialogStartFolder(start), filter);
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

std::optional<QString> ChooseSaveFile(
    QWidget* owner, const QString& title, const QString& filter, const QString& defaultSuffix, const QString& start)
{
    if (Hooks().intercepting)
        return InterceptDialog(title, start);
    QFileDialog dialog(owner, title, DialogStartFolder(start), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default suffix is added when the user types a name without one.
    dialog.setDefaultSuffix(defaultSuffix);
    // The overwrite question stays off: exporting into an existing file keeps what else it holds.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The first selected file is returned; with no selection or on cancel, nothing is returned.
    return dialog.selectedFiles().front();
}

void OpenPageInBrowser(QWidget* owner, const std::filesystem::path& page)
{
    // The guard becomes null if owner is destroyed before the message appears, and the box then
    // shows without an owner. The path is captured as its own string.
    const QPointer<QWidget> guarded(owner);
    const QString path = QString::fromStdString(page.string());
    platform::OpenFile(page, [guarded, path] {
        // Heard on the thread that waited for the opener: the message goes to the window thread.
        QMetaObject::invokeMethod(
            qApp,
            [guarded, path] {
                ShowMessage(guarded,
                    QStringLiteral("没有浏览器打开这个页面（找不到能打开网页的程序，或者它出了错）。页面保存在：\r\n")
                        + path + QStringLiteral("\r\n\r\n可以把这个路径复制到浏览器的地址栏里打开。"),
                    Buttons::Ok, Icon::Warning);
            },
            Qt::QueuedConnection);
    });
}

namespace hooks {

void Intercept(bool on)
{
    HookState& hooks = Hooks();
    // The whole state is reset on either call, so queues and records left over from an earlier
    // test are gone.
    hooks = HookState{};
    hooks.intercepting = on;
}

void PushAnswer(Answer answer)
{
    Hooks().answers.push_back(answer);
}

void PushDialogResult(std::optional<QString> result)
{
    // An empty optional queues a cancel.
    Hooks().dialogResults.push_back({result.has_value(), result.value_or(QString())});
}

std::vector<MessageRequest> TakeMessages()
{
    // Hands over the records and leaves the list empty for the next round.
    return std::exchange(Hooks().messages, {});
}

std::vector<QString> TakeDialogs()
{
    return std::exchange(Hooks().dialogs, {});
}

std::optional<std::optional<QString>> InterceptInput(const QString& title, const QString& text)
{
    if (!Hooks().intercepting)
        return std::nullopt;
    return InterceptDialog(title, text);
}

bool InterceptWindow(const QString& title)
{
    if (!Hooks().intercepting)
        return false;
    // Recorded in the same list as dialogs, but no queued answer is used up.
    Hooks().dialogs.push_back(title + QLatin1Char('|'));
    return true;
}

int PendingAnswers()
{
    // Counts both queues together.
    return static_cast<int>(Hooks().answers.size() + Hooks().dialogResults.size());
}

} // namespace hooks

} // namespace kc::gui
