// Renders the main window, the log window, the list editor (input and view mode) and the tool windows with
// sample sites (a WordPress site among them, its categories read from a WordPress stand-in), log rows and tool
// results into PNG files for review.
#include "config/config_store.h"
#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/ecshop/batch_tool_window.h"
#include "gui/log/failure_viewer.h"
#include "gui/log/log_window.h"
#include "gui/main/help_text.h"
#include "gui/main/main_window.h"
#include "gui/main/qt_translations.h"
#include "gui/main/run_directory_claim.h"
#include "gui/main/shutdown_window.h"
#include "gui/schedule/schedule_window.h"
#include "gui/services/service_settings_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/list_input.h"
#include "gui/sites/site_list_editor.h"
#include "gui/tools/captcha_switch_window.h"
#include "gui/tools/pinyin_window.h"
#include "gui/tools/random_text_window.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "platform/shutdown.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "wordpress/sandbox/wp_sandbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <fstream>

namespace {

// Builds one sample site with fixed credentials, keyword range and posting interval. Only the
// domain, user and enabled flag vary, so the site list shows a mix of lines.
kc::sites::SiteConfig SampleSite(const char* domain, const char* user, bool enabled)
{
    kc::sites::SiteConfig site;
    site.domain = domain;
    site.user = user;
    site.password = "secret";
    site.adminDir = "admin";
    site.enabled = enabled;
    site.keywordsMin = 2;
    site.keywordsMax = 5;
    site.intervalMin = 0.01f;
    site.intervalMax = 0.03f;
    site.blockSeparator = KC_TEXT("分块符");
    site.titleInsertSeparator = KC_TEXT("：");
    site.securityCode = KC_TEXT("安全码");
    site.articleDir = KC_TEXT("/srv/文章/shop");
    site.fileFilter = "*.txt";
    // A fixed category string travels with each sample site, so the category views have content
    // without reading anything from a server.
    site.categoryData
        = KC_TEXT("-1{G}资讯中心[3]{G}0{G}0{G}3{G}假{G}1{G}真{H}0{G}行业新闻[5]{G}0{G}0{G}5{G}假{G}1{G}真{H}"
                  "0{G}公司动态[6]{G}0{G}0{G}6{G}假{G}0{G}真{H}-1{G}网店帮助[9]{G}1{G}1{G}9{G}假{G}2{G}假");
    return site;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kc::gui::InstallQtTranslations(app);
    // The first argument, if given, is the output folder; otherwise pictures go to the current
    // directory. mkpath creates the folder if it is missing.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    // A fixed folder under the temp directory is wiped and recreated, so each run starts empty. It
    // is removed again after exec returns.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "kc-screenshot-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    kc::platform::SetRunDirectory(home);

    kc::config::ConfigStore store;
    // The store is given a path inside the fresh home but opened in InMemory mode.
    store.Open(kc::text::InternalPath(home / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
    kc::sites::SiteList seed;
    seed.Append(SampleSite("shop-one.example.com", "admin", true));
    seed.Append(SampleSite("127.0.0.1:8080", "editor", true));
    // The only sample site that is disabled, so its line shows unchecked.
    seed.Append(SampleSite("www.gbk-shop.example.cn", "admin", false));
    seed.Append(SampleSite("news.example.org/shop", "writer", true));
    // A WordPress site, reached on a WordPress stand-in: its panel and its categories as the window reads them.
    kc::wordpress::WpSandbox blog;
    blog.Start();
    kc::sites::SiteConfig wordPress = SampleSite("", "admin", true);
    wordPress.domain = blog.Url().substr(7);
    wordPress.password = "admin123";
    wordPress.backEndKind = 1;
    // Category data and ids are cleared, so this site's categories come only from reading the
    // sandbox later on.
    wordPress.categoryData.clear();
    wordPress.categoryIds.clear();
    seed.Append(wordPress);
    // Makes the second line the current one when the window opens.
    seed.selectedLine = 1;
    kc::sites::SaveSites(store, seed);

    kc::gui::MainWindow window(store);
    window.show();
    kc::log::RunLog& log = window.Log();
    // The run log is opened before any line is written. The second argument of LogLine is given as
    // 1 and 2 for the site rows.
    log.OpenRunLog();
    log.LogLine(KC_TEXT("站群更新开始，当前时间点是：2024-05-01 09:30:00"));
    log.LogLine(KC_TEXT("开始登录"), 1);
    log.LogLine(KC_TEXT("登录成功！"), 1);
    log.LogLine(KC_TEXT("读取文章列表成功，总共 20 篇文章！当前本站点更新读取到的所有文章"), 1);
    log.LogLine(KC_TEXT("更新成功：春季新品上市，全场八折优惠活动正在进行中"), 2);
    log.LogLine({}, 0);

    // The log window opens as a user would open it: once the main window is on the screen and framed.
    QTimer::singleShot(300, &app, [&] { window.ShowLogWindow(); });
    QTimer::singleShot(700, &app, [&] {
        // Flushes queued rows so they are present when the log window is grabbed.
        window.LogView()->FlushRows();
        // The whole screen: where the log window opened beside the main window.
        const bool desktopSaved
            = window.screen() && window.screen()->grabWindow(0).save(out + QStringLiteral("/desktop.png"));
        const bool mainSaved = window.grab().save(out + QStringLiteral("/main-window.png"));
        const bool logSaved = window.LogView()->grab().save(out + QStringLiteral("/log-window.png"));
        // The run's face: the stop caption, the per-site stop button over the edit row, a greyed line.
        window.OnRunStarted();
        window.SetSiteLineEnabled(3, false);
        QCoreApplication::processEvents();
        const bool runSaved = window.grab().save(out + QStringLiteral("/main-window-running.png"));
        window.OnRunEnded({}, true);

        // The list editor as the goods button opens it, and as the help link shows its text.
        kc::gui::EditorRequest input;
        input.title = QStringLiteral("输入商品ID列表：");
        // The hint is taken from the goods button's control, matching what that button opens.
        input.hint = kc::gui::ListEditorHint(window.Controls(), window.Controls().goodsButton);
        input.text = QStringLiteral("http://shop-one.example.com/goods.php?id=12\r\n34\r\n56");
        input.fileButtons = 2;
        bool editorSaved = false;
        {
            kc::gui::ListEditorWindow editor(input, &window);
            editor.show();
            QCoreApplication::processEvents();
            editorSaved = editor.grab().save(out + QStringLiteral("/list-editor.png"));
        }
        kc::gui::EditorRequest view;
        view.title = QStringLiteral("疑点说明");
        view.text = kc::gui::HelpText();
        view.viewOnly = true;
        view.width = 640;
        view.height = 420;
        {
            kc::gui::ListEditorWindow editor(view, &window);
            editor.show();
            QCoreApplication::processEvents();
            // Each save is folded in with &&, so one failed file turns the whole group's flag to
            // false. toolsSaved works the same way.
            editorSaved = editor.grab().save(out + QStringLiteral("/list-editor-view.png")) && editorSaved;
        }
        // The whole screen with each tool window where it opens: beside the main window, whole on the screen.
        const auto grabScreen = [&](const QString& file) {
            QEventLoop settle;
            QTimer::singleShot(400, &settle, &QEventLoop::quit);
            settle.exec();
            return window.screen() && window.screen()->grabWindow(0).save(out + QLatin1Char('/') + file);
        };
        kc::gui::BatchToolWindow* batch = kc::gui::OpenBatchTool(window);
        QCoreApplication::processEvents();
        editorSaved = batch->grab().save(out + QStringLiteral("/batch-tool.png")) && editorSaved;
        editorSaved = grabScreen(QStringLiteral("desktop-batch-tool.png")) && editorSaved;
        batch->close();
        // Passing true creates the schedule window if the main window has none yet.
        kc::gui::ScheduleWindow* schedule = kc::gui::ScheduleWindowOf(window, true);
        schedule->show();
        QCoreApplication::processEvents();
        editorSaved = schedule->grab().save(out + QStringLiteral("/schedule.png")) && editorSaved;
        {
            kc::gui::ShutdownWindow countdown(&window);
            countdown.show();
            QCoreApplication::processEvents();
            editorSaved = countdown.grab().save(out + QStringLiteral("/shutdown-countdown.png")) && editorSaved;
            // The system refuses: the window says why, framed, from the screen so that the title bar shows.
            kc::platform::SetShutDownHandler([](kc::platform::ShutDownRefusal* why) {
                *why = kc::platform::ShutDownRefusal::kRefused;
                return false;
            });
            countdown.findChild<QPushButton*>(QStringLiteral("按钮立即"))->click();
            QEventLoop settle;
            QTimer::singleShot(400, &settle, &QEventLoop::quit);
            settle.exec();
            // frameGeometry includes the window manager's frame, so grabbing that rectangle from
            // the screen captures the title bar as well.
            const QRect frame = countdown.frameGeometry();
            editorSaved = countdown.screen()
                              ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                              .save(out + QStringLiteral("/shutdown-refused.png"))
                && editorSaved;
            kc::platform::SetShutDownHandler({});
        }

        // The tool windows, each with a result in it.
        bool toolsSaved = true;
        // A box shown a moment, from the screen, so that the window manager's title bar with its caption is in
        // the picture.
        const auto shootFramed = [&](QWidget* shown, const char* file) {
            shown->show();
            QEventLoop settle;
            QTimer::singleShot(300, &settle, &QEventLoop::quit);
            settle.exec();
            const QRect frame = shown->frameGeometry();
            const bool saved = shown->screen()
                                   ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                   .save(out + QLatin1Char('/') + QString::fromLatin1(file));
            shown->hide();
            return saved;
        };
        // Events are processed first so pending layout and painting are applied. grab() then
        // captures only the widget itself, without its frame.
        const auto shoot = [&](QWidget* tool, const char* file) {
            QCoreApplication::processEvents();
            toolsSaved = tool->grab().save(out + QLatin1Char('/') + QString::fromLatin1(file)) && toolsSaved;
        };
        // Opened as the user opens it, from the main window's link: where it lands on the screen.
        shoot(&window, "main-window-before-captcha.png");
        // Emitting linkActivated does what a click on the link would do, so the tool opens as the
        // user would open it.
        emit window.findChild<QLabel*>(QStringLiteral("超级链接框验证码"))->linkActivated(QStringLiteral("#"));
        auto* captcha = window.findChild<kc::gui::CaptchaSwitchWindow*>();
        shoot(captcha, "captcha-switch-empty.png");
        toolsSaved = grabScreen(QStringLiteral("desktop-captcha-switch.png")) && toolsSaved;
        captcha->findChild<QLineEdit*>(QStringLiteral("编辑框网站目录"))->setText(QStringLiteral("/var/www"));
        shoot(captcha, "captcha-switch.png");
        // The pinyin converter as the batch tool opens it, beside the batch tool.
        kc::gui::BatchToolWindow* owner = kc::gui::OpenBatchTool(window);
        // The pinyin window is opened by the batch tool and found as its child, not as a child of
        // the main window.
        owner->findChild<QPushButton*>(QStringLiteral("按钮汉字拼音转换器"))->click();
        auto* pinyin = owner->findChild<kc::gui::PinyinWindow*>();
        pinyin->findChild<QPlainTextEdit*>(QStringLiteral("编辑框汉字"))
            ->setPlainText(QStringLiteral("中国abc人\n重庆银行的行长长大了，爱听音乐\n繁體字 中國"));
        pinyin->findChild<QPushButton*>(QStringLiteral("按钮转换拼音"))->click();
        shoot(pinyin, "pinyin.png");
        toolsSaved = grabScreen(QStringLiteral("desktop-pinyin.png")) && toolsSaved;
        kc::gui::RandomTextWindow* random = kc::gui::OpenRandomTextWindow(&window, store);
        random->findChild<QPushButton*>(QStringLiteral("按钮生成汉字"))->click();
        shoot(random, "random-text.png");
        // The batch tool used as owner is closed last, after the pinyin window it opened.
        for (QWidget* tool : std::initializer_list<QWidget*>{captcha, pinyin, random, owner})
            tool->close();

        // The failure viewer over a refused article, with its labels; and the completion message of a run that
        // had failures and a site without articles.
        std::filesystem::create_directories(home);
        {
            // Written in binary mode, so the file holds exactly the bytes of the literal, before
            // ShowFailure is called.
            std::ofstream page(home / kc::text::NativePath(KC_TEXT("更新失败.htm")), std::ios::binary);
            page << KC_TEXT("<html><head><title>系统信息</title></head><body><p>文章标题已经存在！</p>"
                            "<a href=\"javascript:history.back()\">返回上一页</a></body></html>");
        }
        // Armed before ShowFailure. The callback only acts if a modal widget is up at 400 ms; it
        // grabs that widget and closes it, which lets the call return.
        QTimer::singleShot(400, &app, [&] {
            if (QWidget* viewer = QApplication::activeModalWidget()) {
                toolsSaved = viewer->grab().save(out + QStringLiteral("/failure-viewer.png")) && toolsSaved;
                viewer->close();
            }
        });
        kc::gui::ShowFailure(&window, kc::gui::FailureKind::Update, QStringLiteral("shop-one.example.com(admin)"));
        // Zero published, three failed, one login failure and one site without articles, so the
        // completion text has each kind of line to show.
        kc::run::RunSummary summary;
        summary.publishedTotal = 0;
        summary.failedTotal = 3;
        summary.loginFailedSites = 1;
        summary.duration = KC_TEXT("12 秒");
        summary.sitesWithoutArticles = {KC_TEXT("news.example.org/shop(writer)：/home/me/文章/news")};
        // BuildMessageBox returns an owning pointer. The box is only shown and grabbed by
        // shootFramed, never executed.
        const auto completion = kc::gui::BuildMessageBox(&window, kc::gui::CompletionText(summary),
            kc::gui::Buttons::OkOpen, kc::gui::Icon::None, kc::gui::DefaultCaption());
        toolsSaved = shootFramed(completion.get(), "completion-message.png") && toolsSaved;

        // The service settings window with a preview done, and one help label shown.
        kc::gui::ServiceSettingsWindow* services = kc::gui::OpenServiceSettingsWindow(window);
        services->findChild<QLineEdit*>(QStringLiteral("编辑框百度分词APPID"))->setText(QStringLiteral("11223344"));
        services->findChild<QLineEdit*>(QStringLiteral("编辑框百度分词APIKey"))
            ->setText(QStringLiteral("aBcDeFgHiJkLmNoPqRsTuVwX"));
        services->findChild<QLineEdit*>(QStringLiteral("编辑框原始标题"))
            ->setText(QStringLiteral("春季新品上市，全场八折优惠活动正在进行中"));
        services->findChild<QPlainTextEdit*>(QStringLiteral("编辑框原文内容"))
            ->setPlainText(
                QStringLiteral("<p>春暖花开，本店新品陆续上架。</p>\n<p>活动期间全场八折，会员再享积分翻倍。</p>"));
        services->findChild<QLineEdit*>(QStringLiteral("编辑框结果标题"))
            ->setText(QStringLiteral("春季,新品,上市,八折"));
        services->findChild<QPlainTextEdit*>(QStringLiteral("编辑框结果内容"))
            ->setPlainText(QStringLiteral("春暖花开,本店,新品,陆续,上架\n活动,期间,全场,八折,会员,积分,翻倍"));
        shoot(services, "service-settings.png");
        toolsSaved = grabScreen(QStringLiteral("desktop-service-settings.png")) && toolsSaved;
        QLabel* link = services->findChild<QLabel*>(QStringLiteral("超级链接框5118智能原创"));
        // Sending an enter event straight to the link triggers its hover help. The 700 ms pause
        // gives the help time to appear before the grab.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(link, &enter);
        QEventLoop pause;
        QTimer::singleShot(700, &pause, &QEventLoop::quit);
        pause.exec();
        shoot(services, "service-settings-help.png");
        services->close();

        // A short message under the default caption, and Qt's file dialog in Chinese.
        const auto box = kc::gui::BuildMessageBox(
            &window, QStringLiteral("保存成功"), kc::gui::Buttons::Ok, kc::gui::Icon::None, kc::gui::DefaultCaption());
        toolsSaved = shootFramed(box.get(), "message-box.png") && toolsSaved;
        QFileDialog dialog(&window, QStringLiteral("选择文件"), kc::gui::DialogStartFolder({}),
            QStringLiteral("文本文件 (*.txt);;全部文件 (*)"));
        // Forces Qt's own dialog, which is a widget that grab() can capture.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        shoot(&dialog, "file-dialog.png");
        dialog.hide();
        // Another process holds the run directory: the question at start-up, and the window opened read-only.
        {
            // This box is shown rather than executed, so no answer is needed and the callback
            // carries on after hiding it.
            const auto busy = kc::gui::BuildMessageBox(&window,
                kc::gui::RunDirectoryBusyMessage(
                    "运行目录“/home/me/.local/share/kestrune-courier”正被另一个进程使用（进程 "
                    "4711，kestrune-courier run，自 2024-05-01 09:30:00 起），它结束或关闭之前"
                    "这里不能更新，也不能修改设置"),
                kc::gui::Buttons::ReadOnlyQuit, kc::gui::Icon::Warning, QStringLiteral("运行目录正被使用"));
            busy->show();
            QEventLoop settle;
            QTimer::singleShot(300, &settle, &QEventLoop::quit);
            settle.exec();
            const QRect frame = busy->frameGeometry();
            toolsSaved = busy->screen()
                             ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                             .save(out + QStringLiteral("/run-directory-busy.png"))
                && toolsSaved;
            busy->hide();
            kc::gui::MainWindow readOnly(store);
            readOnly.OpenReadOnly(QStringLiteral("运行目录正被另一个进程使用（进程 4711，kestrune-courier run）"));
            readOnly.show();
            QEventLoop shown;
            QTimer::singleShot(300, &shown, &QEventLoop::quit);
            shown.exec();
            const QRect whole = readOnly.frameGeometry();
            toolsSaved = readOnly.screen()
                             ->grabWindow(0, whole.x(), whole.y(), whole.width(), whole.height())
                             .save(out + QStringLiteral("/main-window-read-only.png"))
                && toolsSaved;
            // Swaps in a no-op process ender, so nothing this window does to end the process takes
            // effect here. The same is done for the empty window and the main window.
            readOnly.SetProcessEnder([](int) {});
            readOnly.hide();
        }
        // The WordPress site: what its kind has no use for disabled, then its categories read from the site.
        {
            // A delay of zero for the done caption.
            kc::gui::CategoryTreeHandlers::SetDoneCaptionMs(0);
            // Row 4 is the fifth line appended, the sandbox-backed site. Row 1, the line selected
            // at start, is restored afterwards.
            window.Controls().siteList->setCurrentRow(4);
            shoot(&window, "main-window-wordpress.png");
            window.Controls().readCategoriesButton->click();
            shoot(&window, "category-tree-wordpress.png");
            window.Controls().siteList->setCurrentRow(1);
        }
        // A new run directory: the empty site list says what to do first.
        {
            // This store is never opened, so the window is built over no sites at all.
            kc::config::ConfigStore emptyStore;
            kc::gui::MainWindow empty(emptyStore);
            empty.show();
            shoot(&empty, "main-window-empty.png");
            empty.SetProcessEnder([](int) {});
            empty.hide();
        }

        // One report line per group. A group prints FAILED if any of its saves failed.
        std::printf("%s/main-window.png %s\n%s/log-window.png %s\n%s/main-window-running.png %s\n"
                    "%s/list-editor.png, list-editor-view.png, batch-tool.png, desktop-batch-tool.png, schedule.png, "
                    "shutdown-countdown.png, shutdown-refused.png %s\n"
                    "%s/captcha-switch(-empty).png, desktop-captcha-switch.png, pinyin.png, desktop-pinyin.png, "
                    "random-text.png, "
                    "failure-viewer.png, completion-message.png, service-settings(-help).png, "
                    "desktop-service-settings.png, desktop.png, "
                    "message-box.png, file-dialog.png, run-directory-busy.png, main-window-read-only.png, "
                    "main-window-wordpress.png, category-tree-wordpress.png and main-window-empty.png %s\n",
            qPrintable(out), mainSaved ? "written" : "FAILED", qPrintable(out), logSaved ? "written" : "FAILED",
            qPrintable(out), runSaved ? "written" : "FAILED", qPrintable(out), editorSaved ? "written" : "FAILED",
            qPrintable(out), toolsSaved ? "written" : "FAILED");
        window.SetProcessEnder([](int) {});
        // The exit code is 0 only if every flag held. exit() ends the exec below, which then
        // returns this status.
        QCoreApplication::exit(desktopSaved && mainSaved && logSaved && runSaved && editorSaved && toolsSaved ? 0 : 1);
    });
    const int status = QApplication::exec();
    // Runs only after exec has returned, so the home folder is no longer in use by any window.
    std::filesystem::remove_all(home);
    return status;
}
