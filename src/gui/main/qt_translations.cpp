// Loads Qt's translation catalogue ("qt_<locale>.qm", which pulls in qtbase's) from Qt's own folder.
#include "gui/main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kc::gui {
namespace {

// Qt 6.4 asks for the file types of its file dialog ("Folder", "File", "%1 File", "Drive", "Shortcut") under
// a context its Chinese catalogue does not have yet; the catalogue has the same words under the file dialog's
// context, which this translator asks instead.
class FileTypeTranslator : public QTranslator {
public:
    FileTypeTranslator(const QTranslator& catalogue, QObject* parent)
        : QTranslator(parent)
        , m_catalogue(catalogue)
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return m_catalogue.translate("QFileDialog", source, disambiguation, n);
    }

private:
    const QTranslator& m_catalogue;
};

} // namespace

QLocale QtTextLocale(const QLocale& system)
{
    if (system.language() == QLocale::Chinese)
        return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

bool InstallQtTranslations(QCoreApplication& app)
{
    const QLocale locale = QtTextLocale(QLocale::system());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new FileTypeTranslator(*translator, &app));
    return true;
}

} // namespace kc::gui
