// The list editor window: hint, body, the editing buttons, OK/Cancel, the close-box question.
#include "gui/common/list_editor_window.h"

#include "gui/common/message_box.h"
#include "gui/common/named_widgets.h"
#include "gui/common/qt_text.h"
#include "platform/event_pump.h"
#include "platform/run_directory.h"
#include "text/native_path.h"
#include "text/text_encoding.h"
#include "text/user_text.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace kc::gui {
namespace {

using named_widgets::Button;

ListEditorWindow* g_openEditor = nullptr;

constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 440;
// A file appended by its contents is read whole into the body; beyond this it is refused, not read.
constexpr size_t kMostFileBytes = 64u << 20;

QString Caption()
{
    return QStringLiteral("Kestrune：");
}

// The body holds "\n"; the editor's callers give and take CR LF.
QString ToBody(QString text)
{
    // The order matters: CR LF pairs are replaced before lone CRs, or each pair would become two
    // line ends. For example, "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Every "\n" becomes "\r\n", so text that went through ToBody comes back with CR LF throughout.
// After a round trip, "a\rb" comes out as "a\r\nb".
QString FromBody(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// Turns a failed read into the bracketed reason added to the "cannot read file" message. Every
// outcome other than not-regular or too-large gets the general "missing or unreadable" reason.
QString UnreadableReason(text::RegularFile read)
{
    switch (read) {
    case text::RegularFile::kNotRegular:
        return QStringLiteral("（不是普通文件）");
    case text::RegularFile::kTooLarge:
        return QStringLiteral("（文件超过 64 MB）");
    default:
        return QStringLiteral("（文件不存在或无法读取）");
    }
}

} // namespace

// Returns nothing at once while another editor exists, so g_openEditor is never taken over. The
// title is worked out the same way ApplyRequest does it, so the title a test records matches the
// window's caption.
std::optional<QString> OpenListEditor(const EditorRequest& request, QWidget* owner)
{
    if (ListEditorWindow::IsOpen())
        return std::nullopt;
    const QString title = request.title.isEmpty()
        ? (request.viewOnly ? QStringLiteral("信息：") : QStringLiteral("输入："))
        : request.title;
    // When tests intercept, no window is built and the input is recorded as "title|text" with LF
    // line ends. A queued cancel gives nothing, and so does any answer in view-only mode.
    if (const auto answered = hooks::InterceptInput(title, ToBody(request.text))) {
        if (!*answered || request.viewOnly)
            return std::nullopt;
        // The double conversion normalises any mix of line ends in the queued answer to CR LF, as
        // BodyText would after OK.
        return FromBody(ToBody(**answered));
    }
    // The window lives on the stack, and exec blocks until it closes. Its destructor clears
    // g_openEditor when this function returns.
    ListEditorWindow window(request, owner);
    window.setWindowModality(Qt::ApplicationModal);
    if (request.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.exec();
    // A view-only editor never yields a result, even if it was somehow accepted.
    if (!window.Accepted() || request.viewOnly)
        return std::nullopt;
    return window.Result();
}

// A margin of 0 or less in the request becomes 5.
ListEditorWindow::ListEditorWindow(const EditorRequest& request, QWidget* owner)
    : QDialog(owner)
    , m_request(request)
    , m_margin(request.margin > 0 ? request.margin : 5)
{
    // Set before the widgets are built, so Current() returns this window from construction on.
    g_openEditor = this;
    setObjectName(QStringLiteral("列表编辑窗口"));
    Build();
    ApplyRequest();
}

ListEditorWindow::~ListEditorWindow()
{
    if (g_openEditor == this)
        g_openEditor = nullptr;
}

bool ListEditorWindow::IsOpen()
{
    return g_openEditor != nullptr;
}

ListEditorWindow* ListEditorWindow::Current()
{
    return g_openEditor;
}

QString ListEditorWindow::BodyText() const
{
    return FromBody(m_body->toPlainText());
}

// Creates the children only; ApplyRequest fills them, and LayOut positions them by hand. No layout
// manager is used for the dialog itself, only for the button bar.
void ListEditorWindow::Build()
{
    m_hint = new QPlainTextEdit(this);
    m_hint->setObjectName(QStringLiteral("编辑框提示"));
    m_hint->setReadOnly(true);
    m_hint->setFocusPolicy(Qt::NoFocus);
    m_hint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hint's background is painted in the window colour, so the read-only box reads as a label
    // rather than an input.
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::Base, hintPalette.color(QPalette::Window));
    m_hint->setPalette(hintPalette);

    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("编辑框正文"));

    m_bar = new QFrame(this);
    m_bar->setObjectName(QStringLiteral("外形框"));
    auto* barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_restore = Button(m_bar, u"按钮恢复", u"恢复");
    m_clear = Button(m_bar, u"按钮清空", u"清空");
    m_paste = Button(m_bar, u"按钮粘贴", u"粘贴");
    m_contents = Button(m_bar, u"按钮文件", u"内容");
    m_fileNames = Button(m_bar, u"按钮文件名", u"文件名");
    for (QPushButton* button : {m_restore, m_clear, m_paste, m_contents, m_fileNames})
        barLayout->addWidget(button);

    m_ok = Button(this, u"按钮确定", u"确定");
    m_cancel = Button(this, u"按钮取消", u"取消");

    connect(m_restore, &QPushButton::clicked, this, [this] { Restore(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_body->clear(); });
    connect(m_paste, &QPushButton::clicked, this, [this] { Paste(); });
    connect(m_contents, &QPushButton::clicked, this, [this] { AppendFiles(true); });
    connect(m_fileNames, &QPushButton::clicked, this, [this] { AppendFiles(false); });
    // Result and Accepted are stored before accept(), so the caller can read them after exec
    // returns. OK leaves without the discard question.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_result = BodyText();
        m_accepted = true;
        accept();
    });
    // The two buttons close without the close box's question.
    connect(m_cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
}

void ListEditorWindow::ApplyRequest()
{
    const bool view = m_request.viewOnly;
    const int files = m_request.fileButtons;
    m_contents->setVisible(files == 1 || files == 3);
    m_fileNames->setVisible(files == 2 || files == 3);

    setWindowTitle(
        m_request.title.isEmpty() ? (view ? QStringLiteral("信息：") : QStringLiteral("输入：")) : m_request.title);
    m_hint->setPlainText(
        ToBody(m_request.hint.isEmpty() ? (view ? QStringLiteral("以下为信息详情：") : QStringLiteral("请输入数据："))
                                        : m_request.hint));
    m_body->setPlainText(ToBody(m_request.text));
    // Modes 2 and 3 both switch the input method off. 0, 1 and any other value leave it on, so the
    // code does not tell 0 and 1 apart.
    switch (m_request.inputMode) {
    case 2:
    case 3:
        m_body->setAttribute(Qt::WA_InputMethodEnabled, false);
        break;
    default:
        m_body->setAttribute(Qt::WA_InputMethodEnabled, true);
        break;
    }

    // In view mode, Cancel becomes the default "关闭" button, and MayDiscard never asks because
    // viewOnly is set.
    if (view) {
        m_ok->setVisible(false);
        m_bar->setVisible(false);
        m_body->setReadOnly(true);
        QPalette palette = m_body->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        m_body->setPalette(palette);
        m_cancel->setText(QStringLiteral("关闭(&G)"));
        m_cancel->setDefault(true);
    }
    if (m_request.scrollBars) {
        m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        m_body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Cleared so that only a press of OK after this point counts as a result.
    m_accepted = false;
    m_result.clear();

    const int buttons = m_ok->sizeHint().width() + m_cancel->sizeHint().width();
    // The bar's width is left out in view mode because the bar is hidden. With margin 5, a 300-px
    // bar and two 80-px buttons, the minimum width is 300 + 160 + 20 = 480, and the minimum height
    // is 160.
    setMinimumSize((view ? 0 : m_bar->sizeHint().width()) + buttons + 4 * m_margin, 160);
    resize(kDefaultWidth, kDefaultHeight);
    // LayOut is called directly because a window not yet shown gets no resize event, and m_body's
    // size must be current before it is used below.
    LayOut();
    if (m_request.width > 0 || m_request.height > 0) {
        const int wantedWidth = m_request.width > 0 ? m_request.width : m_body->width();
        const int wantedHeight = m_request.height > 0 ? m_request.height : m_body->height();
        // The window grows or shrinks by the difference between the wanted body size and the
        // current one. With a 600-px window, a 590-px body and a requested width of 800, the new
        // width is 600 + 800 − 590 = 810.
        resize(width() + wantedWidth - m_body->width(), height() + wantedHeight - m_body->height());
        LayOut();
    }
    // Centred on the screen, vertically on its height less 30 pixels (the task bar's share).
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920×1080 screen at the origin with a 600×440 window, the position is (660, (1080 −
        // 30 − 440) / 2 = 305).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - 30 - height()) / 2);
    }
    m_body->setFocus();
}

// Returns the hint box's height for a given box width, frame included, plus 2 spare pixels. It
// works on a copy, so the visible hint document is never rewrapped.
int ListEditorWindow::HintHeight(int width) const
{
    // The hint's lines as the box wraps them at this width, measured on a copy of its text.
    QTextDocument copy;
    copy.setDefaultFont(m_hint->font());
    copy.setDocumentMargin(m_hint->document()->documentMargin());
    copy.setPlainText(m_hint->toPlainText());
    const int frame = 2 * m_hint->frameWidth();
    // The width is held at 1 or more, because a negative text width would turn wrapping off and
    // the hint would measure as one long line.
    copy.setTextWidth(std::max(1, width - frame));
    return static_cast<int>(std::ceil(copy.size().height())) + frame + 2;
}

void ListEditorWindow::LayOut()
{
    const int m = m_margin;
    const int inner = std::max(20, width() - 2 * m);
    // The hint gets what it needs, but no more than half the window's height and no less than 24
    // px. Lines beyond that are cut off, since its scroll bars are off and it takes no focus.
    const int hintHeight = std::min(HintHeight(inner), std::max(24, height() / 2));
    m_hint->setGeometry(m, m, inner, hintHeight);

    const QSize bar = m_bar->sizeHint();
    const int buttonHeight = m_cancel->sizeHint().height();
    const int barHeight = std::max(bar.height(), buttonHeight) + m;
    const int bodyTop = m + hintHeight + m;
    // The body takes the space that is left, and never less than 24 px. Take a 600×440 window with
    // margin 5, a 40-px hint and 30-px buttons: the body starts at 50, barHeight is 35, and the
    // body height is 440 − 50 − 35 − 5 = 350.
    const int bodyHeight = std::max(24, height() - bodyTop - barHeight - m);
    m_body->setGeometry(m, bodyTop, inner, bodyHeight);

    const int barTop = bodyTop + bodyHeight + m;
    const int rowHeight = barHeight - m;
    // The bar sits at the left and is centred vertically in the row. Cancel is at the far right,
    // with OK just left of it.
    m_bar->setGeometry(m, barTop + (rowHeight - bar.height()) / 2, bar.width(), bar.height());
    const int buttonTop = barTop + (rowHeight - buttonHeight) / 2;
    const int cancelWidth = m_cancel->sizeHint().width();
    const int okWidth = m_ok->sizeHint().width();
    m_cancel->setGeometry(width() - m - cancelWidth, buttonTop, cancelWidth, buttonHeight);
    m_ok->setGeometry(width() - m - cancelWidth - okWidth, buttonTop, okWidth, buttonHeight);
}

void ListEditorWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Positions are recomputed on every resize, including a user's drag, because nothing else
    // moves the children.
    LayOut();
}

bool ListEditorWindow::MayDiscard()
{
    // The body is compared in LF form. Only a "Yes" answer lets the changes go. Under test
    // interception with no queued answer, the box answers its first button, Yes.
    return m_request.viewOnly || m_body->toPlainText() == ToBody(m_request.text)
        || ShowMessage(this, QStringLiteral("内容已被改动，是否要放弃？"), Buttons::YesNo, Icon::Information, Caption())
        == Answer::Yes;
}

void ListEditorWindow::closeEvent(QCloseEvent* event)
{
    if (!MayDiscard()) {
        event->ignore();
        return;
    }
    event->accept();
    // QDialog::reject is called directly rather than the overridden reject, so the question is not
    // asked a second time.
    QDialog::reject();
}

void ListEditorWindow::reject()
{
    // Escape asks as the close box does: typed lines are not lost to a stray key.
    if (MayDiscard())
        QDialog::reject();
}

void ListEditorWindow::Restore()
{
    if (m_request.text.isEmpty()) {
        ShowMessage(this, QStringLiteral("启动值为空！"), Buttons::Ok, Icon::Information, Caption());
        return;
    }
    // Replaces the whole body with the initial text; any edits are dropped without a question.
    m_body->setPlainText(ToBody(m_request.text));
}

void ListEditorWindow::Paste()
{
    // Replaces the whole body with the clipboard text rather than inserting it at the cursor.
    m_body->setPlainText(ToBody(QGuiApplication::clipboard()->text()));
}

// Appends each chosen file at the end of the body, as its path or its converted contents. A line
// end separates items only when the body already holds text. An unreadable file is reported and
// skipped, and the remaining files are still appended.
void ListEditorWindow::AppendFiles(bool contents)
{
    const QString title = QStringLiteral("选择多个文件，将导入其")
        + (contents ? QStringLiteral("文件内容") : QStringLiteral("文件路径"));
    const QString filter = QStringLiteral("文本文本 (*.txt *.text *.ini *.htn *.html);;全部文件 (*)");
    const QString start = ToQString(text::InternalPath(platform::RunDirectory()));
    const std::optional<QStringList> files = ChooseOpenFiles(this, title, filter, start);
    if (!files)
        return;
    for (const QString& file : *files) {
        QString item = file;
        if (contents) {
            // Saved in UTF-8 (with or without its mark), UTF-16 with its mark, or GBK: each is read as what it is.
            std::string content;
            // Reading is refused beyond kMostFileBytes, which is 64 × 2^20 = 67,108,864 bytes.
            const text::RegularFile read = text::ReadUserTextFile(FromQString(file), content, nullptr, kMostFileBytes);
            if (read != text::RegularFile::kRead) {
                ShowMessage(this, QStringLiteral("无法读取文件：") + file + UnreadableReason(read), Buttons::Ok,
                    Icon::Information, Caption());
                continue;
            }
            item = ToBody(ToQString(content));
        }
        QTextCursor cursor(m_body->document());
        cursor.movePosition(QTextCursor::End);
        if (!m_body->document()->isEmpty())
            cursor.insertText(QStringLiteral("\n"));
        cursor.insertText(item);
        platform::PumpEvents();
    }
}

} // namespace kc::gui
