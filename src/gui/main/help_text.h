// The text behind the main window's "疑点说明" link: what a new user must know before the first run.
#pragma once

#include <QString>

namespace kc::gui {

// The help text, CR LF line ends.
QString HelpText();

} // namespace kc::gui
