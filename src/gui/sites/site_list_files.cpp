// The site list's files: the list exported to a settings file with its category trees beside it, and imported
// from one.
#include "gui/sites/site_list_editor.h"

#include "config/config_store.h"
#include "gui/common/check_list_box.h"
#include "gui/common/file_dialog_control.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_controls.h"
#include "gui/sites/site_panel.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <filesystem>

namespace kc::gui {

namespace {

// The folder of an exported site list's category trees: named after the file ("sites.ini" keeps them in
// "sites.inibin" beside it), so that two exports into one folder keep their trees apart.
std::filesystem::path ExportBytesFolder(const QString& file)
{
    const std::filesystem::path path = text::NativePath(FromQString(file));
    return path.parent_path() / (path.stem().native() + ".inibin");
}

} // namespace

void SiteListEditor::ExportSites()
{
    const std::optional<QString> path = m_c.exportDialog->Show();
    if (!path)
        return;
    const std::filesystem::path folder = ExportBytesFolder(*path);
    bool written = false;
    {
        config::ConfigStore file;
        // A file another program holds, or one that cannot be written, keeps nothing of the export: the user
        // is told so instead of being told it succeeded.
        written = file.Open(FromQString(*path), config::OpenMode::HeldOpen);
        file.SetBytesFolder(folder.filename().native());
        m_list.selectedLine = m_c.siteList->currentRow();
        written = sites::SaveSites(file, m_list) && written;
    }
    if (!written) {
        ShowMessage(m_window,
            QStringLiteral("导出站点配置失败：") + *path
                + QStringLiteral("\r\n\r\n文件无法写入：它可能正被其他程序使用，或者没有写入权限。"),
            Buttons::Ok, Icon::Warning);
        return;
    }
    ShowMessage(m_window,
        QStringLiteral("导出站点配置成功：") + *path + QStringLiteral("\r\n分类树保存在旁边的文件夹：")
            + QString::fromStdString(folder.string())
            + QStringLiteral("\r\n（复制到别处时请连同这个文件夹一起复制）\r\n\r\n下次你可以重新导入进来！"));
}

void SiteListEditor::ImportSites()
{
    const std::optional<QString> path = m_c.importDialog->Show();
    if (!path)
        return;
    CommitPanelIfChanged();
    const size_t before = m_list.Count();
    {
        config::ConfigStore file;
        file.Open(FromQString(*path), config::OpenMode::HeldOpen);
        // The trees of an export lie in the folder named after it; a settings file (or an export of an
        // older version) keeps them in "inibin".
        const std::filesystem::path folder = ExportBytesFolder(*path);
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            file.SetBytesFolder(folder.filename().native());
        sites::LoadSites(file, m_list);
    }
    ShowNewLines();

    const size_t added = m_list.Count() - before;
    if (added == 0) {
        ShowMessage(m_window,
            QStringLiteral("没有导入站点：文件里没有站点配置（没有“站点配置”一节或站点数为 0）：\r\n") + *path,
            Buttons::Ok, Icon::Warning);
        return;
    }
    // The new lines are named as every line is, domain(user); the user learns where they went and which of
    // them already were in the list or came without a category tree.
    QStringList names;
    int duplicates = 0;
    int withoutTree = 0;
    for (size_t i = before; i < m_list.Count(); ++i) {
        const std::string& label = m_list.lines[i].text;
        if (names.size() < 20)
            names << ToQString(label);
        for (size_t j = 0; j < before; ++j) {
            if (m_list.lines[j].text == label) {
                ++duplicates;
                break;
            }
        }
        withoutTree += m_list.sites[i].categoryData.empty();
    }
    if (added > static_cast<size_t>(names.size()))
        names << QStringLiteral("……");
    QString message = QStringLiteral("从 ") + *path + QStringLiteral(" 导入了 ") + QString::number(added)
        + QStringLiteral(" 个站点，加在列表的第 ") + QString::number(before + 1) + QStringLiteral(" 至 ")
        + QString::number(m_list.Count()) + QStringLiteral(" 行，名称（域名(用户名)）是：\r\n")
        + names.join(QStringLiteral("\r\n"));
    if (duplicates > 0)
        message += QStringLiteral("\r\n\r\n其中 ") + QString::number(duplicates)
            + QStringLiteral(" 个与列表里原有的站点同名，请检查是否重复导入。");
    if (withoutTree > 0)
        message += QStringLiteral("\r\n\r\n其中 ") + QString::number(withoutTree)
            + QStringLiteral(" 个站点没有分类树（文件旁没有它们的分类数据），请选中后点“读取分类列表”。");
    ShowMessage(m_window, message);
}

} // namespace kc::gui
