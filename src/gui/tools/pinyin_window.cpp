// The pinyin converter window.
#include "gui/tools/pinyin_window.h"

#include "config/config_store.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
#include "gui/state/control_state.h"
#include "gui/tools/tool_widgets.h"
#include "text/literal.h"
#include "tools/pinyin.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kc::gui {
namespace {

using namespace tool_widgets;

const std::string& Section()
{
    return KC_TEXT("汉字拼音转换器");
}

} // namespace

PinyinWindow::PinyinWindow(config::ConfigStore& store, QWidget* owner)
    : QWidget(owner, OwnedToolWindow())
    , m_store(store)
{
    setObjectName(QStringLiteral("汉字拼音转换器窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("汉字拼音转换器"));
    Build();
    m_store.SelectSection(Section());
    for (QWidget* control : StoredControls())
        RestoreControlState(control, m_store);
    ApplyEnablingRule();
}

void PinyinWindow::Build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);

    auto* inputRow = new QHBoxLayout;
    m_input = TextBox(this, u"编辑框汉字");
    inputRow->addWidget(m_input, 1);
    m_paste = Button(this, u"按钮粘贴汉字", u"粘贴\n汉字");
    m_paste->setFixedWidth(64);
    m_paste->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    inputRow->addWidget(m_paste);
    outer->addLayout(inputRow, 1);

    auto* options = new QGridLayout;
    options->setHorizontalSpacing(14);
    options->setVerticalSpacing(6);
    m_firstCapital = Radio(this, u"单选框首字母大写", u"首字母大写");
    m_eachCapital = Radio(this, u"单选框拼音首大写", u"拼音首大写");
    m_upper = Radio(this, u"单选框全部大写", u"全部大写");
    m_lower = Radio(this, u"单选框全部小写", u"全部小写", true);
    m_initials = Check(this, u"选择框首拼模式", u"首拼模式");
    m_lettersOnly = Check(this, u"选择框清除非字母", u"清除非字母");
    m_keepSpaces = Check(this, u"选择框保留空格", u"保留空格");
    m_keepLineBreaks = Check(this, u"选择框保留换行", u"保留换行");
    m_firstReading = Check(this, u"选择框逐字读音", u"逐字读音");
    m_firstReading->setToolTip(QStringLiteral("不按词组判断多音字，每个字都读它的第一个读音，和以前的版本一样"
                                              "（例如 重庆 → zhong qing，不打勾时是 chong qing）"));
    int column = 0;
    for (QRadioButton* radio : {m_firstCapital, m_eachCapital, m_upper, m_lower})
        options->addWidget(radio, 0, column++);
    column = 0;
    for (QCheckBox* box : {m_initials, m_lettersOnly, m_keepSpaces, m_keepLineBreaks})
        options->addWidget(box, 1, column++);
    options->addWidget(m_firstReading, 0, 4);
    m_convert = Button(this, u"按钮转换拼音", u"转换拼音");
    m_convert->setMinimumWidth(96);
    options->addWidget(m_convert, 0, 5, 2, 1);
    options->setColumnStretch(6, 1);
    outer->addLayout(options);

    auto* resultRow = new QHBoxLayout;
    m_result = TextBox(this, u"编辑框结果");
    resultRow->addWidget(m_result, 1);
    m_copy = Button(this, u"按钮复制结果", u"复制结果");
    m_copy->setFixedWidth(64);
    m_copy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    resultRow->addWidget(m_copy);
    outer->addLayout(resultRow, 1);
    resize(600, 440);

    connect(m_paste, &QPushButton::clicked, this, [this] { PasteText(); });
    connect(m_convert, &QPushButton::clicked, this, [this] { Convert(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { CopyResult(); });
    connect(m_lettersOnly, &QCheckBox::clicked, this, [this] { ApplyEnablingRule(); });
}

std::vector<QWidget*> PinyinWindow::StoredControls() const
{
    return {m_lower, m_upper, m_eachCapital, m_firstCapital, m_initials, m_keepSpaces, m_lettersOnly, m_firstReading};
}

void PinyinWindow::ApplyEnablingRule()
{
    const bool on = m_lettersOnly->isChecked();
    m_keepLineBreaks->setEnabled(on);
    m_keepSpaces->setEnabled(on);
}

int PinyinWindow::CaseMode() const
{
    if (m_firstCapital->isChecked())
        return tools::kPinyinFirstCapital;
    if (m_eachCapital->isChecked())
        return tools::kPinyinEachCapital;
    if (m_upper->isChecked())
        return tools::kPinyinUpper;
    if (m_lower->isChecked())
        return tools::kPinyinLower;
    return tools::kPinyinNone;
}

void PinyinWindow::Convert()
{
    if (m_converting)
        return;
    // A long text lets window events run while it converts; the button waits meanwhile.
    m_converting = true;
    m_convert->setEnabled(false);
    std::string result = tools::ToPinyin(FromQStringLines(m_input->toPlainText()), CaseMode(), m_initials->isChecked(),
        " ", m_firstReading->isChecked() ? tools::PinyinRule::kFirstReading : tools::PinyinRule::kByPhrase);
    if (m_lettersOnly->isChecked())
        result = tools::KeepLettersOnly(result, m_keepSpaces->isChecked(), m_keepLineBreaks->isChecked());
    m_result->setPlainText(ToQStringLines(result));
    m_convert->setEnabled(true);
    m_converting = false;
    if (m_closePending)
        close();
}

void PinyinWindow::PasteText()
{
    m_input->setPlainText(QGuiApplication::clipboard()->text());
}

void PinyinWindow::CopyResult()
{
    QGuiApplication::clipboard()->setText(m_result->toPlainText());
}

void PinyinWindow::closeEvent(QCloseEvent* event)
{
    // Saved at once, also when a conversion holds the window open: the program may end before it does.
    m_store.SelectSection(Section());
    for (QWidget* control : StoredControls())
        SaveControlState(control, m_store);
    m_store.Save();
    if (m_converting) {
        m_closePending = true;
        event->ignore();
        return;
    }
    event->accept();
}

PinyinWindow* OpenPinyinWindow(QWidget* owner, config::ConfigStore& store)
{
    PinyinWindow* window = tool_widgets::OpenToolWindow<PinyinWindow>(owner);
    if (!window)
        window = new PinyinWindow(store, owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace kc::gui
