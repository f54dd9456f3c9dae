// Writes the application icon as PNG files for the install: icon_writer FOLDER SIZE... gives
// FOLDER/SIZExSIZE/apps/kestrune-courier.png for each size, the layout of the hicolor icon theme.
#include "gui/main/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: icon_writer FOLDER SIZE...\n", stderr);
        return 2;
    }
    // Painting into an image needs the offscreen platform at most; no display is touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "icon_writer: bad size '%s'\n", argv[i]);
            return 2;
        }
        const QString sizeName = QString::number(size) + QLatin1Char('x') + QString::number(size);
        const QString apps = folder + QLatin1Char('/') + sizeName + QStringLiteral("/apps");
        if (!QDir().mkpath(apps)
            || !kc::gui::AppIconImage(size).save(apps + QStringLiteral("/kestrune-courier.png"), "PNG")) {
            std::fprintf(stderr, "icon_writer: cannot write the %d pixel icon under %s\n", size, argv[1]);
            return 1;
        }
    }
    return 0;
}
