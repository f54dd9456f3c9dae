// Opens the settings file of the run directory, shows the main window and runs the event loop.
#include "gui/main/gui_app.h"

#include "config/config_store.h"
#include "config/settings_check.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/app_icon.h"
#include "gui/main/main_window.h"
#include "gui/main/qt_translations.h"
#include "gui/main/run_directory_claim.h"
#include "http/http_client.h"
#include "platform/event_pump.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "text/native_path.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>

namespace kc::gui {
// The run's waits and pumping were tuned for a program that keeps to one processor.
void KeepToFirstProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t first;
            CPU_ZERO(&first);
            CPU_SET(cpu, &first);
            sched_setaffinity(0, sizeof first, &first);
            return;
        }
    }
}

namespace {

// The settings file can be read by other users of the machine: what that means and how to end it.
QString OpenToOthersMessage(const std::filesystem::path& file)
{
    QString quoted = ToQString(text::InternalPath(file));
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("设置文件“") + ToQString(text::InternalPath(file))
        + QStringLiteral("”保存着各网站的后台密码和接口密钥，但本机的其他用户也能读取（或修改）它。\n\n"
                         "要让它只有你自己能读写，请在终端执行：\nchmod 600 '")
        + quoted + QStringLiteral("'");
}

} // namespace

bool SettingsFileUsable(QWidget* owner, const std::filesystem::path& file)
{
    // A file that cannot be read as a settings file would show as a list without sites, and the next save would
    // replace it: the user hears what is wrong instead, and the file stays as it is.
    const config::SettingsCheck damage = config::CheckSettingsFileBytes(file);
    if (!damage)
        return true;
    ShowMessage(owner,
        QStringLiteral("设置文件“") + ToQString(text::InternalPath(file)) + QStringLiteral("”无法读取：它")
            + QString::fromUtf8(config::SettingsDamageTextChinese(damage).c_str())
            + QStringLiteral(
                "。\n\n文件保持原样，没有被改动。请修复它，或把它移到别处后重新打开软件（将从空的设置开始）。"),
        Buttons::Ok, Icon::Warning);
    return false;
}

bool DisplayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

void KeepQtSettingsInRunDirectory()
{
    const QString folder = ToQString(text::InternalPath(platform::RunDirectory()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // Like everything the program makes in the run directory, Qt's file is its owner's alone: made so here, Qt
    // keeps the mode when it replaces it.
    platform::CreatePrivateFile(platform::RunDirectory() / "QtProject.conf");
}

QString RunDirectoryProblemText(const std::filesystem::path& folder)
{
    const QString path = ToQString(text::InternalPath(folder));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    QString why;
    if (status.type() == std::filesystem::file_type::not_found)
        why = QStringLiteral("这个目录不存在。");
    else if (status.type() != std::filesystem::file_type::directory && !error)
        why = QStringLiteral("这不是一个目录，而是一个文件。");
    else
        why = QStringLiteral("这个目录无法写入（没有写入权限，或者磁盘只读）。");
    return QStringLiteral("运行目录无法使用，程序不能保存任何设置：\n") + path + QStringLiteral("\n") + why
        + QStringLiteral("\n\n请用 --home 目录 或环境变量 KESTRUNE_HOME 指定一个可以写入的目录。");
}

bool OfferToCreateRunDirectory()
{
    const std::filesystem::path folder = platform::RunDirectory();
    std::error_code error;
    if (std::filesystem::exists(folder, error) || error)
        return true; // a folder there, or a problem the check after this names
    const QString path = ToQString(text::InternalPath(folder));
    if (ShowMessage(nullptr,
            QStringLiteral("运行目录不存在：\n") + path
                + QStringLiteral("\n\n要新建这个目录，把设置、日志和记录保存在里面吗？\n"
                                 "（选“否”退出程序；也可以用 --home 目录 指定另一个目录。）"),
            Buttons::YesNo, Icon::Question)
        != Answer::Yes) {
        std::fprintf(stderr, "kestrune-courier: the run directory '%s' does not exist\n", folder.string().c_str());
        return false;
    }
    // Made for the user alone, as the per-user run directory is: it will hold every shop's password.
    if (!platform::CreatePrivateFolders(folder, error)) {
        ShowMessage(nullptr,
            QStringLiteral("无法新建运行目录：\n") + path + QStringLiteral("\n")
                + QString::fromLocal8Bit(error.message())
                + QStringLiteral("\n\n请用 --home 目录 或环境变量 KESTRUNE_HOME 指定一个可以写入的目录。"),
            Buttons::Ok, Icon::Warning);
        return false;
    }
    return true;
}

int RunGui(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune Courier"));
    QApplication::setWindowIcon(AppIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    // Without Qt's translations its dialogs stay English; nothing else depends on them.
    InstallQtTranslations(app);
    KeepToFirstProcessor();
    if (!OfferToCreateRunDirectory())
        return 2;
    if (const std::string problem = platform::PrepareRunDirectory(); !problem.empty()) {
        std::fprintf(stderr, "kestrune-courier: %s\n", problem.c_str());
        ShowMessage(nullptr, RunDirectoryProblemText(platform::RunDirectory()), Buttons::Ok, Icon::Warning);
        return 2;
    }
    KeepQtSettingsInRunDirectory();
    http::InitHttp();
    platform::SetEventPump([] { QCoreApplication::processEvents(); });
    config::SetConfigWarningHandler([](std::string_view text) { ShowMessage(nullptr, ToQString(text)); });

    // One window per run directory, and no window beside a command that changes the settings or a run: the
    // same lock for all, so that nothing one saves is lost to the other.
    RunDirectoryClaim claim = ClaimRunDirectory(nullptr, platform::RunDirectory());
    if (claim.outcome == ClaimOutcome::kQuit)
        return 0;

    const std::filesystem::path file = platform::RunDirectory() / "Kestrune Courier.ini";
    if (!SettingsFileUsable(nullptr, file))
        return 2;
    config::ConfigStore store;
    store.Open(text::InternalPath(file), config::OpenMode::InMemory);

    int status = 0;
    {
        MainWindow window(store);
        if (claim.outcome == ClaimOutcome::kReadOnly)
            window.OpenReadOnly(claim.holder);
        else
            window.HoldRunDirectory(std::move(claim.lock));
        window.show();
        // Once, over the window: the file keeps the mode the user gave it, but the user hears what it means.
        if (platform::OpenToOthersBits(file) != 0)
            ShowMessage(&window, OpenToOthersMessage(file), Buttons::Ok, Icon::Warning);
        status = QApplication::exec();
    }
    config::SetConfigWarningHandler({});
    platform::SetEventPump({});
    return status;
}

int RunGui()
{
    static char name[] = "kestrune-courier";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    return RunGui(argc, argv);
}

} // namespace kc::gui
