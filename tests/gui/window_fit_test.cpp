// Windows a user can read: where the log window opens, message boxes wide enough for their captions, Qt's
// own texts in Chinese, file dialogs starting in the run directory, and the empty site list's hint.
#include "gui_test_support.h"

#include "gui/common/check_list_box.h"
#include "gui/common/window_placement.h"
#include "gui/log/log_window.h"
#include "gui/main/gui_app.h"
#include "gui/main/main_window.h"
#include "gui/main/qt_translations.h"
#include "sites/site_list.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>

using kc::test::Find;
using kc::test::Q;

namespace {

const QRect kScreen(0, 0, 1920, 1080);
const QSize kLog(660, 470); // the log window with its frame

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void logWindowGoesBesideTheMainWindowWhereItFitsWhole();
    void logWindowOnACrowdedScreenStaysInsideAndOffTheButtons();
    void logWindowOfTheMainWindowLeavesStartAndLogButtonsFree();
    void messageBoxesAreWideEnoughForTheirCaption();
    void qtTextsAreChineseWhateverTheSystemLanguage();
    void fileDialogsStartInTheRunDirectory();
    void qtKeepsItsSettingsInTheRunDirectory();
    void anEmptySiteListSaysWhatToDoFirst();
};

void WindowFitTest::logWindowGoesBesideTheMainWindowWhereItFitsWhole()
{
    struct Case {
        const char* name;
        QRect anchor;
        QPoint expected;
    };
    const QRect buttons(0, 0, 1, 1); // away from every candidate here
    const Case cases[] = {
        {"room on the right", QRect(10, 100, 1000, 700), QPoint(1010, 100)},
        {"room on the left only", QRect(900, 100, 1000, 700), QPoint(240, 100)},
        {"room below only", QRect(400, 10, 1000, 560), QPoint(400, 570)},
        {"room above only", QRect(400, 520, 1000, 560), QPoint(400, 50)},
    };
    for (const Case& c : cases) {
        const QRect spot = kc::gui::PlaceBeside(c.anchor, kLog, kScreen, buttons);
        QVERIFY2(spot.topLeft() == c.expected, c.name);
        QCOMPARE(spot.size(), kLog);
        QVERIFY2(!spot.intersects(c.anchor), c.name);
    }
}

void WindowFitTest::logWindowOnACrowdedScreenStaysInsideAndOffTheButtons()
{
    struct Case {
        const char* name;
        QRect screen;
        QRect anchor;
        QRect buttons;
    };
    // The main window centred on screens too small to put the log beside it; the buttons at its lower right.
    const Case cases[] = {
        {"full HD", kScreen, QRect(465, 190, 990, 720), QRect(1300, 830, 140, 70)},
        {"laptop", QRect(0, 0, 1366, 740), QRect(188, 10, 990, 720), QRect(1020, 650, 140, 70)},
        {"second screen to the left", QRect(-1280, 0, 1280, 1024), QRect(-1135, 150, 990, 720),
            QRect(-300, 790, 140, 70)},
    };
    for (const Case& c : cases) {
        const QRect spot = kc::gui::PlaceBeside(c.anchor, kLog, c.screen, c.buttons);
        QVERIFY2(c.screen.contains(spot), c.name);
        QVERIFY2(!spot.intersects(c.buttons), c.name);
    }
    // A screen smaller than the window: shrunk to it, no edge off-screen.
    const QRect tiny(0, 0, 640, 400);
    const QRect spot = kc::gui::PlaceBeside(QRect(0, 0, 640, 400), kLog, tiny, QRect(500, 350, 100, 40));
    QVERIFY(tiny.contains(spot));
}

void WindowFitTest::logWindowOfTheMainWindowLeavesStartAndLogButtonsFree()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(Find<QPushButton>(&window, u"按钮查看日志"), Qt::LeftButton);
    QWidget* log = window.LogView();
    QVERIFY(log->isVisible());
    const QRect available = window.screen()->availableGeometry();
    QVERIFY(available.contains(log->frameGeometry()));
    for (const char16_t* name : {u"按钮开始更新", u"按钮查看日志"}) {
        auto* button = Find<QPushButton>(&window, name);
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(!log->frameGeometry().intersects(onScreen));
    }
    // Moved by the user, it stays where it was put when shown again.
    log->move(log->pos() + QPoint(-7, -5));
    const QPoint moved = log->pos();
    QTest::mouseClick(Find<QPushButton>(&window, u"按钮查看日志"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(&window, u"按钮查看日志"), Qt::LeftButton);
    QCOMPARE(log->pos(), moved);
}

void WindowFitTest::messageBoxesAreWideEnoughForTheirCaption()
{
    for (const QString& caption : {kc::gui::DefaultCaption(), Q(u"Kestrune：一个相当长的标题，说明这个对话框的用途")}) {
        const auto box
            = kc::gui::BuildMessageBox(nullptr, Q(u"好"), kc::gui::Buttons::Ok, kc::gui::Icon::None, caption);
        box->show();
        QVERIFY(box->width() >= kc::gui::MessageBoxMinimumWidth(box->fontMetrics(), caption));
        QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(caption));
        box->hide();
    }
}

void WindowFitTest::qtTextsAreChineseWhateverTheSystemLanguage()
{
    QCOMPARE(kc::gui::QtTextLocale(QLocale(QLocale::English, QLocale::UnitedStates)).language(), QLocale::Chinese);
    QCOMPARE(kc::gui::QtTextLocale(QLocale(QLocale::English, QLocale::UnitedStates)).territory(), QLocale::China);
    const QLocale taiwan(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    QCOMPARE(kc::gui::QtTextLocale(taiwan), taiwan);
    // Qt's translations are installed by the project's set-up; the file dialog's buttons then read Chinese.
    QVERIFY(kc::gui::InstallQtTranslations(*QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), Q(u"打开(&O)"));
    // The file types of its list, which Qt asks for under a context of their own.
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), Q(u"文件夹"));
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File"), Q(u"%1 文件"));
}

void WindowFitTest::fileDialogsStartInTheRunDirectory()
{
    kc::test::GuiHome home;
    QCOMPARE(kc::gui::DialogStartFolder(QString()), kc::gui::ToQString(kc::text::InternalPath(home.Dir())));
    QCOMPARE(kc::gui::DialogStartFolder(Q(u"/srv/文章")), Q(u"/srv/文章"));
}

void WindowFitTest::qtKeepsItsSettingsInTheRunDirectory()
{
    kc::test::GuiHome home;
    kc::test::TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    kc::gui::KeepQtSettingsInRunDirectory();
    {
        // Qt's own file dialog remembers its last folder, history and view when it goes.
        QFileDialog dialog(nullptr, Q(u"选择文件"), kc::gui::DialogStartFolder({}));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        dialog.hide();
    }
    unsetenv("XDG_CONFIG_HOME");
    QVERIFY(std::filesystem::exists(home.Dir() / "QtProject.conf"));
    QVERIFY(std::filesystem::is_empty(config.Path()));
}

void WindowFitTest::anEmptySiteListSaysWhatToDoFirst()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    auto* list = Find<kc::gui::CheckListBox>(&window, u"选择列表框");
    QCOMPARE(list->count(), 0);
    const QString hint = list->EmptyHint();
    for (const char16_t* step : {u"添加", u"读取分类列表", u"选择文章目录"})
        QVERIFY(hint.contains(Q(step)));
    // The hint is painted, never an item: saving the list keeps it out of the settings.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(list->count(), 0);
}

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
