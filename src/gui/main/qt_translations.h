// Qt's own texts (file dialogs, standard buttons, context menus) in Chinese, like the rest of the program.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace kc::gui {

// The locale Qt's texts are loaded for: the system's when it is Chinese, else simplified Chinese, since
// every other text of the program is Chinese.
QLocale QtTextLocale(const QLocale& system);

// Installs Qt's translations for QtTextLocale(QLocale::system()) from Qt's translation folder. False when
// none could be loaded (the package of Qt's translations is missing): Qt's texts then stay English.
bool InstallQtTranslations(QCoreApplication& app);

} // namespace kc::gui
