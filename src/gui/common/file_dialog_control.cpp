// The dialog control stays hidden; Show opens the real dialog (or a test's answer).
#include "gui/common/file_dialog_control.h"

#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "platform/run_directory.h"
#include "text/native_path.h"

namespace kc::gui {

FileDialogControl::FileDialogControl(
    QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix, bool saveDialog)
    : QWidget(parent)
    , m_title(title)
    , m_filter(filter)
    , m_defaultSuffix(defaultSuffix)
    , m_save(saveDialog)
{
    setVisible(false);
    setAttribute(Qt::WA_DontShowOnScreen);
}

std::optional<QString> FileDialogControl::Show()
{
    // The dialogs open in the run directory, where the program keeps its own files.
    const QString start = ToQString(text::InternalPath(platform::RunDirectory()));
    std::optional<QString> chosen = m_save ? ChooseSaveFile(parentWidget(), m_title, m_filter, m_defaultSuffix, start)
                                           : ChooseOpenFile(parentWidget(), m_title, m_filter, start);
    if (chosen)
        m_fileName = *chosen;
    return chosen;
}

} // namespace kc::gui
