// The random text generator window.
#include "gui/tools/random_text_window.h"

#include "config/config_store.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
#include "gui/state/control_state.h"
#include "gui/tools/tool_widgets.h"
#include "text/literal.h"
#include "text/number_text.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kc::gui {
namespace {

using namespace tool_widgets;

const std::string& Section()
{
    return KC_TEXT("随机文本生成器");
}

QString IdleCaptionOf(tools::RandomTextKind kind)
{
    return kind == tools::RandomTextKind::kAlnum ? QStringLiteral("生成随机数字字母") : QStringLiteral("生成随机汉字");
}

int ReadCount(const QLineEdit* box)
{
    return text::LeadingInt(FromQString(box->text()));
}

} // namespace

RandomTextWindow::RandomTextWindow(config::ConfigStore& store, QWidget* owner)
    : QWidget(owner, OwnedToolWindow())
    , m_store(store)
{
    setObjectName(QStringLiteral("随机文本生成器窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("随机文本生成器"));
    Build();
    m_store.SelectSection(Section());
    for (QWidget* control : StoredControls())
        RestoreControlState(control, m_store);
    m_low->setText(ToQString(m_store.ReadText(KC_TEXT("字数1"), FromQString(m_low->text()))));
    m_high->setText(ToQString(m_store.ReadText(KC_TEXT("字数2"), FromQString(m_high->text()))));
    m_groups->setText(ToQString(m_store.ReadText(KC_TEXT("组数"), FromQString(m_groups->text()))));
}

void RandomTextWindow::Build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);

    auto* options = new QGridLayout;
    options->setHorizontalSpacing(12);
    options->setVerticalSpacing(6);
    options->addWidget(Label(this, u"数母成分："), 0, 0);
    m_digits = Check(this, u"选择框有数字", u"有数字", true);
    m_lower = Check(this, u"选择框有小字母", u"有小字母", true);
    m_upper = Check(this, u"选择框有大字母", u"有大字母");
    m_fullWidth = Check(this, u"选择框转为全角", u"转为全角");
    int column = 1;
    for (QCheckBox* box : {m_digits, m_lower, m_upper, m_fullWidth})
        options->addWidget(box, 0, column++);
    options->addWidget(Label(this, u"汉字类型："), 1, 0);
    m_mostFrequent = Radio(this, u"单选框最常用", u"最常用", true);
    m_common = Radio(this, u"单选框一般常用", u"一般常用");
    m_lessCommon = Radio(this, u"单选框次要常用", u"次要常用");
    m_traditional = Check(this, u"选择框转为繁体", u"转为繁体");
    column = 1;
    for (QWidget* control : std::initializer_list<QWidget*>{m_mostFrequent, m_common, m_lessCommon, m_traditional})
        options->addWidget(control, 1, column++);
    options->setColumnStretch(5, 1);
    outer->addLayout(options);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(4);
    m_low = Edit(this, u"编辑框字数1", u"3");
    m_high = Edit(this, u"编辑框字数2", u"5");
    m_groups = Edit(this, u"编辑框组数", u"100");
    for (QLineEdit* box : {m_low, m_high})
        box->setFixedWidth(48);
    m_groups->setFixedWidth(72);
    counts->addWidget(Label(this, u"每组字数："));
    counts->addWidget(m_low);
    counts->addWidget(Label(this, u"到"));
    counts->addWidget(m_high);
    counts->addWidget(Label(this, u"个"));
    counts->addSpacing(24);
    counts->addWidget(Label(this, u"生成组数："));
    counts->addWidget(m_groups);
    counts->addStretch(1);
    outer->addLayout(counts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_alnumButton = Button(this, u"按钮生成数母", u"生成随机数字字母");
    m_hanziButton = Button(this, u"按钮生成汉字", u"生成随机汉字");
    m_copy = Button(this, u"按钮复制结果", u"复制结果");
    for (QPushButton* button : {m_alnumButton, m_hanziButton, m_copy}) {
        button->setMinimumWidth(130);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);

    m_result = TextBox(this, u"编辑框结果");
    outer->addWidget(m_result, 1);
    resize(600, 460);

    connect(m_alnumButton, &QPushButton::clicked, this, [this] { Generate(tools::RandomTextKind::kAlnum); });
    connect(m_hanziButton, &QPushButton::clicked, this, [this] { Generate(tools::RandomTextKind::kHanzi); });
    connect(m_copy, &QPushButton::clicked, this, [this] { CopyResult(); });
}

std::vector<QWidget*> RandomTextWindow::StoredControls() const
{
    return {m_digits, m_lower, m_upper, m_fullWidth, m_traditional, m_mostFrequent, m_lessCommon, m_common};
}

int RandomTextWindow::Table() const
{
    if (m_mostFrequent->isChecked())
        return 0;
    if (m_common->isChecked())
        return 1;
    if (m_lessCommon->isChecked())
        return 2;
    return 0;
}

namespace {

// A slice takes about this long: short enough that a click is handled at once, long enough that the time
// between slices costs little.
constexpr qint64 kSliceMs = 20;
constexpr int kFirstSliceGroups = 2000;
// Groups of up to 1000 characters: a slice also ends at this much text.
constexpr size_t kSliceBytes = 256 * 1024;

} // namespace

void RandomTextWindow::Generate(tools::RandomTextKind kind)
{
    const bool alnum = kind == tools::RandomTextKind::kAlnum;
    QPushButton* button = alnum ? m_alnumButton : m_hanziButton;
    QPushButton* other = alnum ? m_hanziButton : m_alnumButton;
    if (button->text() != IdleCaptionOf(kind)) {
        button->setText(QStringLiteral("正在停止中"));
        m_stopRequested = true;
        return;
    }
    m_stopRequested = false;
    m_running = true;
    m_kind = kind;
    button->setText(QStringLiteral("点我停止生成"));
    other->setEnabled(false);

    tools::RandomTextRequest request;
    request.kind = kind;
    request.low = ReadCount(m_low);
    request.high = ReadCount(m_high);
    request.groups = ReadCount(m_groups);
    request.fullWidth = m_fullWidth->isChecked();
    request.digits = m_digits->isChecked();
    request.lower = m_lower->isChecked();
    request.upper = m_upper->isChecked();
    request.table = Table();
    request.traditional = m_traditional->isChecked();
    m_maker = std::make_unique<tools::RandomTextMaker>(request);
    m_sliceGroups = kFirstSliceGroups;
    // The box fills as the slices come; no undo history of a million lines, and no typing into it meanwhile.
    m_result->clear();
    m_result->setUndoRedoEnabled(false);
    m_result->setReadOnly(true);
    ContinueRun();
}

void RandomTextWindow::ContinueRun()
{
    QElapsedTimer clock;
    clock.start();
    const std::string slice = m_maker->MakeMore(m_sliceGroups, kSliceBytes);
    if (!slice.empty())
        m_result->appendPlainText(ToQStringLines(slice));
    // The next slice is sized to take about kSliceMs, whatever this machine and the box's length make it cost.
    const qint64 spent = std::max<qint64>(clock.elapsed(), 1);
    m_sliceGroups = static_cast<int>(std::clamp<qint64>(m_sliceGroups * kSliceMs / spent, 100, 200000));
    if (m_stopRequested || m_maker->Done()) {
        FinishRun();
        return;
    }
    QTimer::singleShot(0, this, [this] { ContinueRun(); });
}

void RandomTextWindow::FinishRun()
{
    const bool alnum = m_kind == tools::RandomTextKind::kAlnum;
    QPushButton* button = alnum ? m_alnumButton : m_hanziButton;
    QPushButton* other = alnum ? m_hanziButton : m_alnumButton;
    const tools::RandomText result = m_maker->Progress();
    m_maker.reset();
    m_result->setReadOnly(false);
    m_result->setUndoRedoEnabled(true);
    other->setEnabled(true);
    button->setText(IdleCaptionOf(m_kind));
    m_running = false;
    QString bounds;
    if (result.shortened)
        bounds += QStringLiteral("每组最多 %1 个字，更大的字数按 %1 个生成。").arg(tools::kMostGroupChars);
    if (result.full)
        bounds += QStringLiteral("%1结果已达上限 %2 MB，只生成了前 %3 组。")
                      .arg(bounds.isEmpty() ? QString() : QStringLiteral("\r\n"))
                      .arg(tools::kMostRandomTextBytes >> 20)
                      .arg(result.groups);
    if (!bounds.isEmpty() && !m_closePending)
        ShowMessage(this, bounds);
    if (m_closePending)
        close();
}

void RandomTextWindow::CopyResult()
{
    QGuiApplication::clipboard()->setText(m_result->toPlainText());
}

void RandomTextWindow::closeEvent(QCloseEvent* event)
{
    // Saved at once, also when a run holds the window open: the program may end before it does.
    m_store.SelectSection(Section());
    for (QWidget* control : StoredControls())
        SaveControlState(control, m_store);
    m_store.WriteText(KC_TEXT("字数1"), FromQString(m_low->text()));
    m_store.WriteText(KC_TEXT("字数2"), FromQString(m_high->text()));
    m_store.WriteText(KC_TEXT("组数"), FromQString(m_groups->text()));
    m_store.Save();
    if (m_running) {
        // The run ends after the slice it is making and then closes the window.
        m_stopRequested = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    event->accept();
}

RandomTextWindow* OpenRandomTextWindow(QWidget* owner, config::ConfigStore& store)
{
    RandomTextWindow* window = tool_widgets::OpenToolWindow<RandomTextWindow>(owner);
    if (!window)
        window = new RandomTextWindow(store, owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace kc::gui
