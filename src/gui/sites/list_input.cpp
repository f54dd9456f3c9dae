// The list inputs' titles and hints, the round trip of the tag through the list editor, and what a list of
// file paths does: shared by every site, or spread over the sites one path each.
#include "gui/sites/list_input.h"

#include "gui/common/check_list_box.h"
#include "gui/common/control_tag.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_controls.h"
#include "gui/sites/site_list_editor.h"
#include "sites/list_sources.h"

#include <QCheckBox>
#include <QPushButton>

namespace kc::gui {
namespace {

// One row of the list-button table. It holds a member pointer that picks the button out of any
// MainControls, the list kind, and the name used in the editor title, the hint and the questions.
// extraHint may be null, meaning no extra clause.
struct ListButton {
    QPushButton* MainControls::*button;
    sites::ListKind kind;
    const char16_t* name;
    const char16_t* extraHint;
    const char16_t* description; // null: the default description
};

// Every lookup by button walks this table and compares controls.*button with the button asked
// about. A button missing from it gets no click handler, no hint and no editing.
const ListButton kButtons[] = {
    {&MainControls::keywordsButton, sites::ListKind::kKeywords, u"关键词", nullptr, nullptr},
    {&MainControls::goodsButton, sites::ListKind::kGoods, u"商品ID", u"（如果粘贴的商品链接，软件自动替换成ID）",
        nullptr},
    {&MainControls::authorsButton, sites::ListKind::kAuthors, u"文章作者", nullptr, nullptr},
    {&MainControls::bodyInsertButton, sites::ListKind::kBodyKeywords, u"正文关键词", u"支持锚文本等HTML代码",
        u"文章随机位置插入"},
    {&MainControls::tailInsertButton, sites::ListKind::kTailKeywords, u"尾部关键词", u"支持锚文本等HTML代码",
        u"在文章尾部插入"},
    {&MainControls::titleInsertButton, sites::ListKind::kTitleKeywords, u"标题关键词", nullptr, u"在文章标题中插入"},
    {&MainControls::customTitlesButton, sites::ListKind::kCustomTitles, u"指定标题", nullptr,
        u"指定文章标题（即不使用文章本身标题）"},
};

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Files saved on Linux and macOS are UTF-8, those of Windows' Notepad often GBK: the user learns both work.
QString EncodingSentence()
{
    return QStringLiteral("UTF-8 和 GBK 编码的文件都能读取。");
}

// Built from the entry's fields. For the authors entry it reads "一行一个内容，在更新文章时读取随机的几个内容设置为文章作者选项",
// then the txt-path line and the encoding sentence. The body-keywords entry puts
// "，支持锚文本等HTML代码，文章随机位置插入" after the first clause instead.
QString HintOf(const ListButton& list)
{
    const QString name = S(list.name);
    QString hint = QStringLiteral("一行一个内容");
    if (list.extraHint)
        hint += QStringLiteral("，") + S(list.extraHint);
    // The default description brings its own leading comma.
    if (list.description)
        hint += QStringLiteral("，") + S(list.description);
    else
        hint += QStringLiteral("，在更新文章时读取随机的几个内容设置为") + name + QStringLiteral("选项");
    hint += QStringLiteral("\r\n如果输入的是txt文件路径，则从该文件读取") + name + QStringLiteral("数据。");
    hint += EncodingSentence();
    return hint;
}

QString TailArticlePathsHint()
{
    return QStringLiteral(
               "一行一个文章路径或文件夹路径，在更新文章时将根据分块符分割这些外部文章为多块，随机调用，在文章尾部插入")
        + QStringLiteral("\r\n") + EncodingSentence();
}

// Several paths, one per site in list order. The selected site takes its path through the panel's tag.
void SpreadPaths(
    QPushButton* button, const ListButton& list, const std::string& text, SiteListEditor& sites, int selected)
{
    // The tag is cleared first. If no spread path falls on the selected row (selected is -1, or
    // there are fewer paths than rows), the button is left with no path instead of the whole
    // multi-line text the user typed.
    SetTag(button, QString());
    // The loop runs over whatever PathsToSpread returns for the current site count. Index i of
    // that result goes to site row i.
    const std::vector<std::string> paths = sites::PathsToSpread(text, static_cast<size_t>(sites.SiteCount()));
    for (size_t i = 0; i < paths.size(); ++i) {
        const int index = static_cast<int>(i);
        if (index == selected)
            SetTag(button, ToQString(paths[i]));
        else
            sites.ChangeRecord(index, [&](sites::SiteConfig& site) { ApplyListPath(site, list.kind, paths[i]); });
    }
}

// One path, which every site may share.
void SharePath(QPushButton* button, const ListButton& list, const std::string& path, SiteListEditor& sites,
    int selected, QWidget* owner)
{
    // The tag takes the path before the question is asked, so the selected site uses it whatever
    // the answer. Only the other sites depend on a Yes.
    SetTag(button, ToQString(path));
    const QString name = S(list.name);
    const QString question = QStringLiteral("检测到你输入的") + name
        + QStringLiteral("数据是一个txt文件路径，将从该文件中读取") + name
        + QStringLiteral("数据。\r\n\r\n是否需要将所有站点的") + name
        + QStringLiteral("设置共用该路径？也可以后续自行设置，只要路径相同就共用数据，不再重复读取");
    if (ShowMessage(owner, question, Buttons::YesNo, Icon::Question) != Answer::Yes)
        return;
    // The selected row is skipped because its value lives in the button's tag and reaches the
    // record through the panel. With no row selected (selected is -1), every site is changed here.
    for (int index = 0; index < sites.SiteCount(); ++index) {
        if (index != selected)
            sites.ChangeRecord(index, [&](sites::SiteConfig& site) { ApplyListPath(site, list.kind, path); });
    }
}

void EditList(MainControls& controls, const ListButton& list, SiteListEditor& sites, QWidget* owner)
{
    // Picks this entry's button out of the given controls through the member pointer.
    QPushButton* button = controls.*list.button;
    const QString name = S(list.name);
    EditorRequest request;
    request.hint = HintOf(list);
    request.title = QStringLiteral("输入") + name + QStringLiteral("列表：");
    // The editor opens on the button's current tag, so an edit starts from the value shown.
    request.text = Tag(button);
    request.fileButtons = 2;
    const std::optional<QString> result = OpenListEditor(request, owner);
    if (!result)
        return;
    // The raw result is stored before it is classified. Each case below may replace it or keep it.
    SetTag(button, *result);

    const std::string text = FromQString(*result);
    // currentRow is -1 when no site row is selected. The spread and share helpers then treat no
    // row as the panel's own.
    const int selected = controls.siteList->currentRow();
    // With no path lines, the text stays as list contents; for goods it is passed through
    // GoodsIdsFromLinks first. Several paths are spread only after a Yes. A single path is the
    // first line ListLines returns.
    switch (sites::ClassifyListPaths(text)) {
    case sites::ListPaths::kNone:
        if (list.kind == sites::ListKind::kGoods)
            SetTag(button, ToQString(sites::GoodsIdsFromLinks(text)));
        return;
    case sites::ListPaths::kSeveral: {
        const QString question = QStringLiteral("检测到你输入的") + name
            + QStringLiteral("数据是多个txt文件路径，将从这些文件中读取") + name
            + QStringLiteral(
                "数据，并且会自动分发这些文件路径到每个站点各自一个路径。\r\n\r\n点击【是】开始分发，点击【"
                "否】则输入的批量路径无效。");
        if (ShowMessage(owner, question, Buttons::YesNo, Icon::Question) == Answer::Yes)
            SpreadPaths(button, list, text, sites, selected);
        return;
    }
    case sites::ListPaths::kOne:
        SharePath(button, list, sites::ListLines(text).front(), sites, selected, owner);
        return;
    }
}

// With article blocks on, the tail button holds the paths of the articles the blocks come from: kept as typed.
void EditTailArticlePaths(QPushButton* button, QWidget* owner)
{
    EditorRequest request;
    request.title = QStringLiteral("输入路径列表：");
    request.hint = TailArticlePathsHint();
    request.text = Tag(button);
    request.fileButtons = 2;
    if (const std::optional<QString> result = OpenListEditor(request, owner))
        SetTag(button, *result);
}

} // namespace

QString ListEditorHint(const MainControls& controls, const QPushButton* button)
{
    // Checked before the table because the tail button is also a table entry. With blocks on, its
    // tag holds article paths, not keywords.
    if (button == controls.tailInsertButton && controls.tailBlocks->isChecked())
        return TailArticlePathsHint();
    for (const ListButton& list : kButtons) {
        if (controls.*list.button == button)
            return HintOf(list);
    }
    // Any button outside the table gets an empty hint.
    return {};
}

void EditListButton(MainControls& controls, QPushButton* button, SiteListEditor& sites, QWidget* owner)
{
    // Same order as in ListEditorHint, so the hint and the edit always agree on which list the
    // tail button holds.
    if (button == controls.tailInsertButton && controls.tailBlocks->isChecked()) {
        EditTailArticlePaths(button, owner);
        return;
    }
    for (const ListButton& list : kButtons) {
        if (controls.*list.button == button) {
            EditList(controls, list, sites, owner);
            return;
        }
    }
}

void ConnectListButtons(MainControls& controls, SiteListEditor& sites, QWidget* owner)
{
    // The lambda keeps references to controls and sites, so both must outlive the buttons. Passing
    // owner as the context ends each connection when owner is destroyed.
    for (const ListButton& list : kButtons) {
        QPushButton* button = controls.*list.button;
        QObject::connect(button, &QPushButton::clicked, owner,
            [&controls, &sites, button, owner] { EditListButton(controls, button, sites, owner); });
    }
}

} // namespace kc::gui
