// The failure viewer: the page a shop answered to the last failed login or submission, rendered and as source.
#pragma once

#include <QString>

#include <filesystem>

class QWidget;

namespace kc::gui {

enum class FailureKind { Login = 1, Update = 2 };

// Opens the viewer modally over owner for a site label, on the page saved in folder (the run directory when
// empty; a dry run keeps its pages in its own folder), under a line that says where the page lies and labels
// over its two halves (the page as shown, its source). A missing page means nothing failed ("没有失败的记录…");
// an empty one that the shop answered nothing ("失败信息为空！…"); either opens no viewer. Returns whether the
// viewer was shown.
bool ShowFailure(QWidget* owner, FailureKind kind, const QString& subject, const std::filesystem::path& folder = {});

// The message for a run that had no failed submission: "没有失败的记录：最近的更新没有失败的文章。"
void ShowNoFailure(QWidget* owner);

// The viewer's caption: subject + "登录失败", or subject + "更新失败（更多失败站点请到运行目录下的更新失败记录）"
// (for a dry run's page: "…请到试运行文件夹下的更新失败记录）").
QString FailureCaption(FailureKind kind, const QString& subject, bool dryRun = false);

} // namespace kc::gui
