// The window takes its run directory's lock at start-up, or opens read-only or not at all when another has it.
#include "gui/main/run_directory_claim.h"

#include "gui/common/message_box.h"

namespace kc::gui {

QString RunDirectoryBusyMessage(const std::string& problem)
{
    return QString::fromUtf8(problem.c_str())
        + QStringLiteral("。\n\n只读打开：可以查看站点和设置，但不保存任何修改，也不能开始站群更新。\n"
                         "退出：等那个进程结束或关闭后再打开。");
}

RunDirectoryClaim ClaimRunDirectory(QWidget* owner, const std::filesystem::path& folder)
{
    RunDirectoryClaim claim;
    std::string problem;
    claim.lock = platform::LockRunDirectory(folder, "Kestrune Courier 窗口", problem);
    if (claim.lock) {
        claim.outcome = ClaimOutcome::kHeld;
        return claim;
    }
    const Answer answer = ShowMessage(owner, RunDirectoryBusyMessage(problem), Buttons::ReadOnlyQuit, Icon::Warning,
        QStringLiteral("运行目录正被使用"));
    if (answer != Answer::Open)
        return claim;
    claim.outcome = ClaimOutcome::kReadOnly;
    claim.holder = QString::fromUtf8(problem.c_str());
    return claim;
}

} // namespace kc::gui
