// The window's hold on its run directory: the lock a run and the commands that change the settings take, held
// for as long as the window is open, so that nothing one of them saves is lost to another.
#pragma once

#include "platform/run_lock.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace kc::gui {

enum class ClaimOutcome {
    kHeld, // the window holds the lock
    kReadOnly, // another process holds it; the user chose to open the window read-only
    kQuit, // another process holds it; the user chose to quit
};

struct RunDirectoryClaim {
    ClaimOutcome outcome = ClaimOutcome::kQuit;
    std::unique_ptr<platform::RunLock> lock; // kHeld
    QString holder; // kReadOnly: the lock's words on who holds it
};

// What the window says when the run directory cannot be held (problem: the lock's line, the same words the
// commands print), with the choice between "只读打开" and "退出".
QString RunDirectoryBusyMessage(const std::string& problem);

// Takes folder's lock for the window; when another process has it, asks (over owner) whether to open read-only
// or to quit.
RunDirectoryClaim ClaimRunDirectory(QWidget* owner, const std::filesystem::path& folder);

} // namespace kc::gui
