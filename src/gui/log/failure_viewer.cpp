// The viewer shows the saved page in a browser that runs no script and fetches nothing, above its source.
#include "gui/log/failure_viewer.h"

#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "log/failure_record.h"
#include "platform/run_directory.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kc::gui {
namespace {

// Pictures and style sheets of a shop's page stay where they are: nothing is loaded.
class OfflineBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// One half of the viewer: a widget in halves with a label (named name) over what is added to its layout next.
QWidget* LabelledHalf(QSplitter* halves, const QString& name, const QString& caption)
{
    auto* half = new QWidget(halves);
    auto* layout = new QVBoxLayout(half);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(caption, half);
    label->setObjectName(name);
    label->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(label);
    halves->addWidget(half);
    return half;
}

} // namespace

QString FailureCaption(FailureKind kind, const QString& subject, bool dryRun)
{
    if (kind == FailureKind::Login)
        return subject + QStringLiteral("登录失败");
    // The records lie in the run directory (or the dry run's folder), not beside the program.
    if (dryRun)
        return subject + QStringLiteral("更新失败（更多失败站点请到试运行文件夹下的更新失败记录）");
    return subject + QStringLiteral("更新失败（更多失败站点请到运行目录下的更新失败记录）");
}

void ShowNoFailure(QWidget* owner)
{
    ShowMessage(owner, QStringLiteral("没有失败的记录：最近的更新没有失败的文章。"));
}

bool ShowFailure(QWidget* owner, FailureKind kind, const QString& subject, const std::filesystem::path& folder)
{
    const std::string name = kind == FailureKind::Login ? KC_TEXT("登录失败.htm") : KC_TEXT("更新失败.htm");
    const std::filesystem::path base = folder.empty() ? platform::RunDirectory() : folder;
    const std::filesystem::path file = base / text::NativePath(name);
    // The page as the shop sent it, without the line that keeps a browser from running it.
    const std::string page(log::AnswerOfFailurePage(text::LoadText(text::InternalPath(file))));
    if (page.empty()) {
        // No page at all: nothing failed. An empty page: the shop (or the network) answered nothing.
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            ShowNoFailure(owner);
        else
            ShowMessage(owner, QStringLiteral("失败信息为空！这说明你的网络不通，或网站太慢超时没有返回。"));
        return false;
    }
    const QString caption = FailureCaption(kind, subject, !folder.empty() && folder != platform::RunDirectory());
    if (hooks::InterceptWindow(caption))
        return true;

    QDialog viewer(owner);
    viewer.setWindowTitle(caption);
    viewer.setWindowModality(Qt::ApplicationModal);
    viewer.resize(709, 550);
    auto* layout = new QVBoxLayout(&viewer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Where the page lies, and what each half shows: the page as a browser shows it, then its source.
    auto* where = new QLabel(QStringLiteral("网站返回的网页，保存在：") + QString::fromStdString(file.string())
            + (kind == FailureKind::Update ? QStringLiteral("\n其他失败的文章在同一目录的“更新失败记录”文件夹里。")
                                           : QString()),
        &viewer);
    where->setObjectName(QStringLiteral("标签失败页位置"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);
    where->setContentsMargins(6, 4, 6, 0);
    layout->addWidget(where);
    auto* halves = new QSplitter(Qt::Vertical, &viewer);
    const QString pageText = ToQString(page);
    auto* browser
        = new OfflineBrowser(LabelledHalf(halves, QStringLiteral("标签网页显示"), QStringLiteral("网页显示的样子：")));
    browser->setObjectName(QStringLiteral("超文本浏览框1"));
    browser->setOpenLinks(false);
    browser->setHtml(pageText);
    browser->parentWidget()->layout()->addWidget(browser);
    auto* source = new QPlainTextEdit(
        LabelledHalf(halves, QStringLiteral("标签网页源代码"), QStringLiteral("网页的源代码（原样）：")));
    source->setObjectName(QStringLiteral("编辑框1"));
    source->setReadOnly(true);
    source->setPlainText(pageText);
    source->parentWidget()->layout()->addWidget(source);
    halves->setSizes({275, 275});
    layout->addWidget(halves);
    viewer.exec();
    return true;
}

} // namespace kc::gui
