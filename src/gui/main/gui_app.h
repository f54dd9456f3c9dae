// The start-up of the window program: the application object, the settings store and the main window.
#pragma once

#include <QString>

#include <filesystem>

class QWidget;

namespace kc::gui {

// Whether the settings file can be read as one (config/settings_check.h); when not, the user is told what is wrong
// with it (over owner) and that it stays as it is, and the window is not to open on it.
bool SettingsFileUsable(QWidget* owner, const std::filesystem::path& file);

// True when a display is there to show windows on (or Qt was told which platform to use).
bool DisplayAvailable();

// Keeps the process to the first processor it may use, as the window program always has.
void KeepToFirstProcessor();

// Sends the files Qt itself keeps for the user (the file dialog's last folder, history and view, in
// "QtProject.conf") to the run directory instead of ~/.config: the program writes nowhere else.
void KeepQtSettingsInRunDirectory();

// A run directory that does not exist (a --home of a new folder): asks whether to make it and makes it (for the
// user alone). False when the user said no or it could not be made (the user heard why).
bool OfferToCreateRunDirectory();
// What is wrong with a run directory the window program cannot use, in the user's words.
QString RunDirectoryProblemText(const std::filesystem::path& folder);

// Runs the window program until its main window is closed; returns the exit status.
int RunGui(int argc, char** argv);
// The same without the process's arguments (from a command that has consumed them).
int RunGui();

} // namespace kc::gui
