// The application's icon, drawn rather than shipped, for the windows, the tray and the installed icon files.
#pragma once

#include <QIcon>
#include <QImage>

namespace kc::gui {

QIcon AppIcon();

// The icon at one size: a rounded square with the product's initial, drawn as a shape (no font), so that it
// can be rendered without a running application (the build writes the installed icon files with it).
QImage AppIconImage(int size);

} // namespace kc::gui
