// The main window's form: every control under its name, with its caption and default, in Qt layouts.
#include "gui/main/main_controls.h"

#include "gui/common/named_widgets.h"

#include "gui/common/check_list_box.h"
#include "gui/common/file_dialog_control.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kc::gui {
namespace {

using namespace named_widgets;

// Each item's data is its position as a qlonglong, counted from 0 in the order given, so the data
// always equals the index. For example, {u"UTF-8", u"GBK"} stores 0 for UTF-8 and 1 for GBK. The
// first item is then made the current one.
QComboBox* Combo(QWidget* parent, const char16_t* name, std::initializer_list<const char16_t*> items)
{
    auto* combo = Named(new QComboBox(parent), name);
    qlonglong value = 0;
    for (const char16_t* item : items)
        combo->addItem(S(item), value++);
    combo->setCurrentIndex(0);
    return combo;
}

// A "from - to" pair of number boxes in one row.
QHBoxLayout* Range(QWidget* parent, QLineEdit* low, QLineEdit* high)
{
    // The row is returned without a parent; the caller adds it to a grid or another row, which
    // takes it over. The stretch at the end keeps the two boxes and the dash packed to the left
    // instead of spreading across the cell.
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(low);
    row->addWidget(Label(parent, u"-"));
    row->addWidget(high);
    row->addStretch(1);
    return row;
}

// The link's target is only "#", so the text itself leads nowhere. What a click does depends on
// whatever is connected to the label; rich text format is set so the anchor shows as a link and
// not as literal markup.
QLabel* Link(QWidget* parent, const char16_t* name, const char16_t* caption)
{
    auto* link = Named(new QLabel(parent), name);
    link->setText(QStringLiteral("<a href=\"#\">") + S(caption) + QStringLiteral("</a>"));
    link->setTextFormat(Qt::RichText);
    link->setAlignment(Qt::AlignHCenter);
    return link;
}

// The icon comes from the parent's style, so parent must not be null. Auto-raise draws the button
// flat until the pointer is over it, so only the 28×28 picture shows in the strip.
QToolButton* Icon(QWidget* parent, const char16_t* name, QStyle::StandardPixmap pixmap)
{
    auto* icon = Named(new QToolButton(parent), name);
    icon->setIcon(parent->style()->standardIcon(pixmap));
    icon->setIconSize(QSize(28, 28));
    icon->setAutoRaise(true);
    return icon;
}

// A group box of the panel and the grid its controls sit in.
QGridLayout* Group(QWidget* window, QGroupBox*& box, const char16_t* name, const char16_t* caption)
{
    // box is filled through the reference, so the caller's MainControls member is set before any
    // control is added. The grid is installed as the box's own layout, so everything added to it
    // is laid out inside the frame.
    box = Named(new QGroupBox(S(caption), window), name);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(6);
    return grid;
}

void BuildTopStrip(QWidget* window, MainControls& c, QVBoxLayout* outer)
{
    // The strip paints its background with the palette's Base colour instead of the usual window
    // colour. Auto-fill is needed, or the Window role of the palette would not be painted at all.
    c.topStrip = Named(new QFrame(window), u"图片框1");
    c.topStrip->setAutoFillBackground(true);
    QPalette strip = c.topStrip->palette();
    strip.setColor(QPalette::Window, strip.color(QPalette::Base));
    c.topStrip->setPalette(strip);
    auto* row = new QHBoxLayout(c.topStrip);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(18);
    // Each call adds one column to the strip: an icon above its link, both centred. The call order
    // sets the left-to-right order of the four tools. The lambda holds c and row by reference and
    // is used only inside this function.
    auto tool = [&](QToolButton*& icon, QLabel*& link, const char16_t* iconName, const char16_t* linkName,
                    const char16_t* caption, QStyle::StandardPixmap pixmap) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        icon = Icon(c.topStrip, iconName, pixmap);
        link = Link(c.topStrip, linkName, caption);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(link, 0, Qt::AlignHCenter);
        row->addLayout(column);
    };
    tool(c.serviceIcon, c.serviceLink, u"图片框接口", u"超级链接框接口", u"外调接口", QStyle::SP_DriveNetIcon);
    tool(c.batchIcon, c.batchLink, u"图片框批处理", u"超级链接框批处理", u"批处理工具",
        QStyle::SP_FileDialogDetailedView);
    tool(c.captchaIcon, c.captchaLink, u"图片框验证码", u"超级链接框验证码", u"关闭验证码", QStyle::SP_DialogNoButton);
    tool(c.scheduleIcon, c.scheduleLink, u"图片框计划任务", u"超级链接框计划任务", u"计划任务",
        QStyle::SP_BrowserReload);
    row->addStretch(1);
    // The title sits between two equal stretches, so it stays centred in the space between the
    // tools and the help link. Its font is 1.6 times the default size and bold.
    auto* title = new QLabel(QStringLiteral("Kestrune Courier"), c.topStrip);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    c.helpLink = Link(c.topStrip, u"超级链接框疑点说明", u"疑点说明");
    // The help link is bottom-aligned, so it lines up with the tools' links rather than their
    // icons.
    row->addWidget(c.helpLink, 0, Qt::AlignBottom);
    outer->addWidget(c.topStrip);

    // A QLabel is a QFrame, so a 2-pixel-high sunken horizontal line draws the rule between the
    // strip and the panels.
    c.separator = Named(new QLabel(window), u"标签13");
    c.separator->setFixedHeight(2);
    c.separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    outer->addWidget(c.separator);
}

// A bar that moves without a measure (the work has no known length), hidden until the work runs; the space it
// takes stays, so the window does not jump when it shows.
QProgressBar* BusyBar(QWidget* parent, const char16_t* name)
{
    auto* bar = Named(new QProgressBar(parent), name);
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(12);
    QSizePolicy policy = bar->sizePolicy();
    // Retaining the size when hidden keeps the bar's room in its layout, so showing or hiding it
    // does not move its neighbours.
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->setVisible(false);
    return bar;
}

QGroupBox* BuildSiteGroup(QWidget* window, MainControls& c)
{
    // The group has an empty caption. Layout: the tool row is row 0 across both columns, the list
    // is rows 1–2 of column 0, the fields are row 1 of column 1, and the add/delete row is row 2
    // of column 1. Stretch 3:2 gives the list three fifths of any extra width.
    auto* grid = Group(window, c.siteGroup, u"分组框网站列表", u"");
    QGroupBox* g = c.siteGroup;

    auto* tools = new QHBoxLayout;
    tools->setSpacing(3);
    c.importButton = Button(g, u"按钮导入", u"导入");
    c.exportButton = Button(g, u"按钮导出", u"导出");
    c.upButton = Button(g, u"按钮上移", u"上移");
    c.downButton = Button(g, u"按钮下移", u"下移");
    c.enableAllButton = Button(g, u"按钮启用", u"+");
    c.disableAllButton = Button(g, u"按钮不启", u"-");
    c.invertAllButton = Button(g, u"按钮反启", u"+ -");
    for (QPushButton* b : {c.importButton, c.exportButton, c.upButton, c.downButton})
        tools->addWidget(b);
    tools->addSpacing(6);
    // These three buttons have captions of one to three characters; a minimum width of 30 keeps
    // them wide enough to hit.
    for (QPushButton* b : {c.enableAllButton, c.disableAllButton, c.invertAllButton}) {
        b->setMinimumWidth(30);
        tools->addWidget(b);
    }
    tools->addStretch(1);
    grid->addLayout(tools, 0, 0, 1, 2);

    c.siteList = Named(new CheckListBox(g), u"选择列表框");
    c.siteList->setMinimumWidth(220);
    c.siteList->SetEmptyHint(QStringLiteral("还没有站点。先在右边填写域名、用户、密码和后台，点“添加”；"
                                            "再点“读取分类列表”勾选分类，用“..”选择文章目录，然后开始站群更新。"));
    // Long labels scroll sideways instead of being cut.
    c.siteList->setTextElideMode(Qt::ElideNone);
    c.siteList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->addWidget(c.siteList, 1, 0, 2, 1);

    auto* fields = new QGridLayout;
    fields->setVerticalSpacing(4);
    int row = 0;
    // Each call puts a label in column 0 and the widget in column 1 of the current row, then moves
    // to the next row. The order of calls is therefore the order of rows, and rows added by hand
    // must also advance row.
    auto field = [&](const char16_t* label, QWidget* widget) {
        fields->addWidget(Label(g, label), row, 0);
        fields->addWidget(widget, row++, 1);
    };
    // A new run directory's panel holds no shop: the examples are hints, so that none is saved as a site's
    // domain, password or security code.
    field(u"域名：", c.domain = Edit(g, u"编辑框域名", u""));
    c.domain->setPlaceholderText(QStringLiteral("例如 shop.example.com"));
    field(u"用户：", c.user = Edit(g, u"编辑框用户", u"admin"));
    field(u"密码：", c.password = Edit(g, u"编辑框密码", u""));
    c.password->setPlaceholderText(QStringLiteral("后台管理员的密码；WordPress：登录密码或应用程序密码"));
    // The kind shares the encoding's row: it decides which of the site's fields mean anything for it.
    c.backEndKind = Combo(g, u"组合框后台类型", {u"EcShop", u"WordPress"});
    c.backEndKind->setToolTip(QStringLiteral("网站的类型：EcShop 网店的后台，或 WordPress 网站"));
    c.siteEncoding = Combo(g, u"组合框编码", {u"UTF-8", u"GBK"});
    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(3);
    kindRow->addWidget(c.backEndKind, 1);
    kindRow->addWidget(Label(g, u"编码："));
    kindRow->addWidget(c.siteEncoding, 1);
    fields->addWidget(Label(g, u"类型："), row, 0);
    // The kind row is added by hand with row++, so the fields after it continue below it.
    fields->addLayout(kindRow, row++, 1);
    field(u"后台：", c.adminDir = Edit(g, u"编辑框后台", u"admin"));
    field(u"安全码：", c.securityCode = Edit(g, u"编辑框安全码", u""));
    c.securityCode->setPlaceholderText(QStringLiteral("后台没有设置安全码就留空"));
    c.useHttps = Check(g, u"选择框https", u"使用 HTTPS 发布");
    // The HTTPS box goes in column 1 only, under the edits, with no label beside it.
    fields->addWidget(c.useHttps, row++, 1);
    // A minimum width of 130 keeps the five edits readable when the window narrows, since the list
    // column takes most of the extra width.
    for (QLineEdit* e : {c.domain, c.user, c.password, c.adminDir, c.securityCode})
        e->setMinimumWidth(130);
    grid->addLayout(fields, 1, 1);

    // The stop-site button lies over the add/delete/clear row and shows only during a run.
    auto* edits = new QGridLayout;
    edits->setHorizontalSpacing(3);
    c.addButton = Button(g, u"按钮添加", u"添加");
    c.deleteButton = Button(g, u"按钮删除", u"删除");
    c.clearButton = Button(g, u"按钮清空", u"清空");
    c.stopSiteButton = Button(g, u"按钮停止更新", u"停止更新选定站点");
    edits->addWidget(c.addButton, 0, 0);
    edits->addWidget(c.deleteButton, 0, 1);
    edits->addWidget(c.clearButton, 0, 2);
    // The stop button is placed on the same cells as the three buttons, spanning all three
    // columns. While visible it lies over them. It starts hidden, so the add/delete/clear row is
    // what shows at first.
    edits->addWidget(c.stopSiteButton, 0, 0, 1, 3);
    c.stopSiteButton->setVisible(false);
    // Bottom alignment keeps this row at the foot of row 2, level with the list's lower end.
    grid->addLayout(edits, 2, 1, Qt::AlignBottom);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // Only row 1 stretches, so extra height goes to the list and the fields, not to the tool or
    // button rows.
    grid->setRowStretch(1, 1);
    return g;
}

QGroupBox* BuildBackEndGroup(QWidget* window, MainControls& c)
{
    // Layout by row: 0–2 are the word, goods and summary ranges; 3 is attributes; 4 is pictures; 5
    // is the category tree; 6 is the category buttons. Row 5 takes the extra height, and column 3
    // takes the extra width.
    auto* grid = Group(window, c.backEndGroup, u"分组框后台选项", u"后台选项");
    QGroupBox* g = c.backEndGroup;

    c.keywordsButton = Button(g, u"按钮输入关键词组", u"输入关键词组");
    // Default ranges are 2–5 keywords, 1–3 goods IDs and a 100–200 character summary, each as a
    // low and high text box.
    c.keywordsMin = Edit(g, u"编辑框关键词数1", u"2", 38);
    c.keywordsMax = Edit(g, u"编辑框关键词数2", u"5", 38);
    c.keywordsMode = Combo(g, u"组合框关键词方式", {u"随机词组", u"内置提词", u"使用标题", u"留空内容"});
    grid->addWidget(c.keywordsButton, 0, 0);
    grid->addWidget(Label(g, u"个数："), 0, 1);
    grid->addLayout(Range(g, c.keywordsMin, c.keywordsMax), 0, 2);
    grid->addWidget(c.keywordsMode, 0, 3);

    c.goodsButton = Button(g, u"按钮输入商品ID组", u"输入商品ID组");
    c.goodsMin = Edit(g, u"编辑框商品ID数1", u"1", 38);
    c.goodsMax = Edit(g, u"编辑框商品ID数2", u"3", 38);
    c.goodsMode = Combo(g, u"组合框商品ID方式", {u"随机商品", u"不使用"});
    grid->addWidget(c.goodsButton, 1, 0);
    grid->addWidget(Label(g, u"个数："), 1, 1);
    grid->addLayout(Range(g, c.goodsMin, c.goodsMax), 1, 2);
    grid->addWidget(c.goodsMode, 1, 3);

    c.authorsButton = Button(g, u"按钮输入作者组", u"输入作者组");
    c.descMin = Edit(g, u"编辑框内容摘要数1", u"100", 38);
    c.descMax = Edit(g, u"编辑框内容摘要数2", u"200", 38);
    grid->addWidget(c.authorsButton, 2, 0);
    grid->addWidget(Label(g, u"摘要字数："), 2, 1);
    grid->addLayout(Range(g, c.descMin, c.descMax), 2, 2);

    auto* attributes = new QHBoxLayout;
    attributes->setSpacing(8);
    attributes->addWidget(Label(g, u"文章属性："));
    c.top = Check(g, u"选择框置顶", u"置顶");
    c.recommend = Check(g, u"选择框推荐", u"推荐");
    c.featured = Check(g, u"选择框精选", u"精选");
    c.randomAttributes = Check(g, u"选择框随机属性", u"随机");
    for (QCheckBox* b : {c.top, c.recommend, c.featured, c.randomAttributes})
        attributes->addWidget(b);
    attributes->addStretch(1);
    grid->addLayout(attributes, 3, 0, 1, 4);

    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(8);
    pictures->addWidget(Label(g, u"文章图片："));
    c.uploadThumb = Check(g, u"选择框上传缩略图", u"上传背景图");
    c.extractThumb = Check(g, u"选择框提取缩略图", u"提取背景图");
    c.localiseImages = Check(g, u"选择框图片本地化", u"图片本地化");
    for (QCheckBox* b : {c.uploadThumb, c.extractThumb, c.localiseImages})
        pictures->addWidget(b);
    pictures->addStretch(1);
    grid->addLayout(pictures, 4, 0, 1, 4);

    // The tree has one column and no header, so it shows only the category names as nodes.
    c.categoryTree = Named(new QTreeWidget(g), u"树型框");
    c.categoryTree->setHeaderHidden(true);
    c.categoryTree->setColumnCount(1);
    c.categoryTree->setMinimumHeight(80);
    grid->addWidget(c.categoryTree, 5, 0, 1, 4);

    auto* categoryRow = new QHBoxLayout;
    categoryRow->setSpacing(3);
    c.readCategoriesButton = Button(g, u"按钮读取分类列表", u"读取分类列表");
    c.checkAllCategories = Button(g, u"按钮全选", u"+");
    c.uncheckAllCategories = Button(g, u"按钮不选", u"-");
    c.invertCategories = Button(g, u"按钮反选", u"+ -");
    categoryRow->addWidget(c.readCategoriesButton);
    // The busy bar sits between the read button and the select buttons, with stretch 1. Its
    // retained size keeps those buttons in place when it appears.
    c.categoryReadBusy = BusyBar(g, u"进度条读取分类");
    categoryRow->addWidget(c.categoryReadBusy, 1);
    categoryRow->addStretch(1);
    for (QPushButton* b : {c.checkAllCategories, c.uncheckAllCategories, c.invertCategories}) {
        b->setMinimumWidth(30);
        categoryRow->addWidget(b);
    }
    grid->addLayout(categoryRow, 6, 0, 1, 4);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(3, 1);
    return g;
}

QGroupBox* BuildArticleGroup(QWidget* window, MainControls& c)
{
    // Columns 0 and 2 hold labels and columns 1 and 3 hold fields, with equal stretch on the field
    // columns. The folder row spans columns 1–3.
    auto* grid = Group(window, c.articleGroup, u"分组框文章选项", u"文章选项");
    QGroupBox* g = c.articleGroup;

    c.articleDir = Named(new QLineEdit(g), u"编辑框文章目录");
    c.articleDir->setPlaceholderText(QStringLiteral("用于更新的文章所在目录，点“..”选择"));
    c.chooseDirButton = Button(g, u"按钮选择目录", u"..");
    // A fixed width of 30 keeps the ".." button small, so the folder edit takes the rest of the
    // row.
    c.chooseDirButton->setFixedWidth(30);
    c.chooseDirButton->setToolTip(QStringLiteral("单击选择文章目录，右击打开文章目录"));
    auto* folder = new QHBoxLayout;
    folder->setSpacing(3);
    folder->addWidget(c.articleDir, 1);
    folder->addWidget(c.chooseDirButton);
    grid->addWidget(Label(g, u"文章目录："), 0, 0);
    grid->addLayout(folder, 0, 1, 1, 3);

    c.fileEncoding = Combo(g, u"组合框文件编码", {u"自动识别", u"GBK", u"UTF-8", u"Unicode"});
    c.fileFilter = Edit(g, u"编辑框文件过滤", u"*.*");
    grid->addWidget(Label(g, u"文件编码："), 1, 0);
    grid->addWidget(c.fileEncoding, 1, 1);
    grid->addWidget(Label(g, u"文件过滤："), 1, 2);
    grid->addWidget(c.fileFilter, 1, 3);

    // Defaults are a quota of "0" and an interval from 0.01 to 0.03 seconds per article, by the
    // label's words.
    c.articleQuota = Edit(g, u"编辑框更新数量", u"0", 50);
    c.intervalMin = Edit(g, u"编辑框更新间隔1", u"0.01", 44);
    c.intervalMax = Edit(g, u"编辑框更新间隔2", u"0.03", 44);
    grid->addWidget(Label(g, u"更新数量："), 2, 0);
    grid->addWidget(c.articleQuota, 2, 1);
    grid->addWidget(Label(g, u"每篇间隔秒："), 2, 2);
    grid->addLayout(Range(g, c.intervalMin, c.intervalMax), 2, 3);

    auto* checks = new QHBoxLayout;
    checks->setSpacing(8);
    c.deleteAfter = Check(g, u"选择框删除已更新文章", u"删除已更新文章");
    c.firstLineTitle = Check(g, u"选择框首行标题", u"文章首行当标题");
    c.paragraphTags = Check(g, u"选择框段落标签", u"加入段落标签");
    for (QCheckBox* b : {c.deleteAfter, c.firstLineTitle, c.paragraphTags})
        checks->addWidget(b);
    checks->addStretch(1);
    grid->addLayout(checks, 3, 0, 1, 4);

    // Item data is 0 for no rewriting and 1 for the 5118 option.
    c.rewriteType = Combo(g, u"组合框伪原创类型", {u"不使用伪原创", u"5118智能原创"});
    grid->addWidget(Label(g, u"伪原创："), 4, 0);
    grid->addWidget(c.rewriteType, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);
    return g;
}

QGroupBox* BuildEnhanceGroup(QWidget* window, MainControls& c)
{
    auto* grid = Group(window, c.enhanceGroup, u"分组框增强功能", u"增强功能");
    QGroupBox* g = c.enhanceGroup;
    // row is advanced after each line of the grid. Option lines that belong to a feature take
    // columns 1–2 of the next row, under that feature's button and settings.
    int row = 0;

    c.customTitles = Check(g, u"选择框指定标题", u"自定义文章标题");
    c.customTitlesButton = Button(g, u"按钮输入标题列表", u"输入标题列表..");
    c.customTitlesInOrder = Check(g, u"选择框按顺序调用", u"按顺序调用");
    c.customTitlesDelete = Check(g, u"选择框删除标题", u"使用过的标题自动删除");
    grid->addWidget(c.customTitles, row, 0);
    grid->addWidget(c.customTitlesButton, row, 1);
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(c.customTitlesInOrder);
    customRow->addWidget(c.customTitlesDelete);
    customRow->addStretch(1);
    grid->addLayout(customRow, row++, 2);

    c.bodyInsert = Check(g, u"选择框随机插入关键词", u"正文插入关键词");
    c.bodyInsertButton = Button(g, u"按钮输入关键词列表", u"输入关键词列表..");
    c.bodyInsertMin = Edit(g, u"编辑框插入次数1", u"2", 34);
    c.bodyInsertMax = Edit(g, u"编辑框插入次数2", u"3", 34);
    c.bodyInsertChange = Check(g, u"选择框每次换词", u"每次换词");
    c.bodyInsertFromTags = Check(g, u"选择框关键词与标签同步", u"与后台选项关键词同步");
    grid->addWidget(c.bodyInsert, row, 0);
    grid->addWidget(c.bodyInsertButton, row, 1);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->addWidget(Label(g, u"次数："));
    bodyRow->addLayout(Range(g, c.bodyInsertMin, c.bodyInsertMax));
    bodyRow->addWidget(c.bodyInsertChange);
    bodyRow->addStretch(1);
    grid->addLayout(bodyRow, row++, 2);
    // This check gets a row of its own under the body-insert settings, spanning columns 1–2.
    grid->addWidget(c.bodyInsertFromTags, row++, 1, 1, 2);

    c.tailInsert = Check(g, u"选择框尾部插入关键词", u"尾部插入关键词");
    c.tailInsertButton = Button(g, u"按钮输入尾部关键词列表", u"输入关键词列表..");
    c.tailInsertMin = Edit(g, u"编辑框尾部插入次数1", u"2", 34);
    c.tailInsertMax = Edit(g, u"编辑框尾部插入次数2", u"3", 34);
    c.tailInsertChange = Check(g, u"选择框尾部每次换词", u"每次换词");
    c.tailBlocks = Check(g, u"选择框尾部调用文章块", u"调用文章块");
    c.blockSeparator = Edit(g, u"编辑框尾部分块符", u"分块符", 70);
    grid->addWidget(c.tailInsert, row, 0);
    grid->addWidget(c.tailInsertButton, row, 1);
    auto* tailRow = new QHBoxLayout;
    tailRow->addWidget(Label(g, u"次数："));
    tailRow->addLayout(Range(g, c.tailInsertMin, c.tailInsertMax));
    tailRow->addWidget(c.tailInsertChange);
    tailRow->addStretch(1);
    grid->addLayout(tailRow, row++, 2);
    auto* blockRow = new QHBoxLayout;
    blockRow->addWidget(c.tailBlocks);
    blockRow->addWidget(Label(g, u"分块符："));
    blockRow->addWidget(c.blockSeparator);
    blockRow->addStretch(1);
    grid->addLayout(blockRow, row++, 1, 1, 2);

    c.titleInsert = Check(g, u"选择框标题插入关键词", u"标题插入关键词");
    c.titleInsertButton = Button(g, u"按钮输入标题关键词列表", u"输入关键词列表..");
    // The default chance of inserting into a title is 43 percent. Items of the placement box are 0
    // for before, 1 for after and 2 for random.
    c.titleInsertPercent = Edit(g, u"编辑框插入概率", u"43", 34);
    c.titleInsertPlace = Combo(g, u"组合框标题插入方式", {u"标题前", u"标题后", u"随机位置"});
    c.titleInsertSeparator = Edit(g, u"编辑框标题插入分隔符", u"：", 44);
    grid->addWidget(c.titleInsert, row, 0);
    grid->addWidget(c.titleInsertButton, row, 1);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(Label(g, u"概率%："));
    titleRow->addWidget(c.titleInsertPercent);
    titleRow->addWidget(c.titleInsertPlace);
    titleRow->addStretch(1);
    grid->addLayout(titleRow, row++, 2);
    auto* separatorRow = new QHBoxLayout;
    separatorRow->addWidget(Label(g, u"关键词与标题间隔："));
    separatorRow->addWidget(c.titleInsertSeparator);
    separatorRow->addStretch(1);
    grid->addLayout(separatorRow, row++, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    // The stretch on the empty row after the last line pushes all feature rows to the top of the
    // group.
    grid->setRowStretch(row, 1);
    return g;
}

QGroupBox* BuildRunGroup(QWidget* window, MainControls& c)
{
    auto* grid = Group(window, c.runGroup, u"分组框更新控制", u"更新控制");
    QGroupBox* g = c.runGroup;

    // Both radio buttons have the same parent, g, so Qt's automatic exclusivity makes them one
    // choice. Independent updating is checked by default.
    c.independent = Named(new QRadioButton(S(u"先后独立更新[同时更新站点数]："), g), u"单选框先后独立");
    c.independent->setChecked(true);
    c.concurrentSites = Edit(g, u"编辑框同时站点数", u"5", 44);
    c.synchronous = Named(new QRadioButton(S(u"同步循环更新[循环一次间隔秒]："), g), u"单选框同步循环");
    c.roundInterval = Edit(g, u"编辑框循环间隔", u"0.01", 44);
    c.globalQuotaEnabled = Check(g, u"选择框全局更新数量", u"全局更新数量:");
    c.globalQuota = Edit(g, u"编辑框全局更新数量", u"0", 50);
    // The global quota box starts disabled, next to its check box.
    c.globalQuota->setEnabled(false);
    // pair puts a control and its value box side by side with 2-pixel spacing, packed left by a
    // trailing stretch.
    auto pair = [&](QWidget* first, QWidget* second) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(first);
        row->addWidget(second);
        row->addStretch(1);
        return row;
    };
    grid->addLayout(pair(c.independent, c.concurrentSites), 0, 0);
    grid->addLayout(pair(c.synchronous, c.roundInterval), 1, 0);
    grid->addLayout(pair(c.globalQuotaEnabled, c.globalQuota), 0, 1);

    c.shutDownWhenDone = Check(g, u"选择框完成关机", u"更新完成关机");
    c.retryOnFailure = Check(g, u"选择框失败时重复尝试", u"失败时重复尝试");
    c.publishInReadOrder = Check(g, u"选择框按读入顺序发布", u"按读入顺序发布");
    c.enhancedSubmit = Check(g, u"选择框增强提交", u"增强提交");
    c.allowDuplicates = Check(g, u"选择框允许添加重复站点", u"允许添加重复站点");
    // Item data is 0 for method 1 and 1 for method 2.
    c.accessMethod = Combo(g, u"组合框访问方式", {u"访问方式1", u"访问方式2"});
    grid->addWidget(c.shutDownWhenDone, 1, 1);
    grid->addWidget(c.retryOnFailure, 0, 2);
    grid->addWidget(c.publishInReadOrder, 1, 2);
    grid->addWidget(c.enhancedSubmit, 0, 3);
    grid->addWidget(c.allowDuplicates, 1, 3);
    c.accessMethod->setToolTip(QStringLiteral("访问方式"));
    grid->addWidget(c.accessMethod, 0, 4);

    c.logButton = Button(g, u"按钮查看日志", u"查看日志");
    c.historyButton = Button(g, u"按钮运行历史", u"运行历史");
    c.historyButton->setToolTip(S(u"在浏览器中打开运行历史：每天发布的文章、失败的原因、各站点的趋势和需要注意的站点"));
    c.startButton = Button(g, u"按钮开始更新", u"开始站群更新");
    c.logButton->setMinimumHeight(30);
    c.historyButton->setMinimumSize(56, 30);
    c.startButton->setMinimumSize(136, 44);
    QFont startFont = c.startButton->font();
    startFont.setBold(true);
    startFont.setPointSizeF(startFont.pointSizeF() * 1.2);
    c.startButton->setFont(startFont);
    grid->addWidget(c.logButton, 1, 4);
    // In the column after the start button, below the dry run's button, so the window keeps its size.
    grid->addWidget(c.historyButton, 1, kAfterStartColumn);
    // The start button fills column 5 over both rows. It is enlarged and bold at 1.2 times the
    // default size, so it reads as the main action.
    grid->addWidget(c.startButton, 0, 5, 2, 1);
    // Inside the start button, along its lower edge: it takes no room of the window, which keeps its size.
    c.runBusy = BusyBar(c.startButton, u"进度条站群更新");
    // Column 4 takes the extra width, keeping the option columns at their natural size and the
    // start button at the right edge.
    grid->setColumnStretch(4, 1);
    return g;
}

} // namespace

MainControls BuildMainControls(QWidget* window)
{
    MainControls c;
    // The outer layout is installed on the window itself. Its zero top and side margins let the
    // top strip reach the window's edges.
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 6);
    outer->setSpacing(4);
    BuildTopStrip(window, c, outer);

    auto* body = new QGridLayout;
    body->setContentsMargins(4, 0, 4, 0);
    body->setSpacing(5);
    body->addWidget(BuildSiteGroup(window, c), 0, 0);
    body->addWidget(BuildBackEndGroup(window, c), 0, 1);
    body->addWidget(BuildArticleGroup(window, c), 1, 0);
    body->addWidget(BuildEnhanceGroup(window, c), 1, 1);
    // The run group spans both columns of row 2 and has no stretch. Rows 0 and 1 share extra
    // height 3:2, and the two columns share width equally.
    body->addWidget(BuildRunGroup(window, c), 2, 0, 1, 2);
    body->setRowStretch(0, 3);
    body->setRowStretch(1, 2);
    body->setColumnStretch(0, 1);
    body->setColumnStretch(1, 1);
    outer->addLayout(body, 1);

    // This is a Qt filter string: two entries separated by ";;", the .ini files first, so that
    // entry is the default.
    const QString filter = QStringLiteral("配置文件 (*.ini);;全部文件 (*)");
    c.exportDialog = Named(
        new FileDialogControl(window, QStringLiteral("将站点配置文件导出"), filter, QStringLiteral("ini"), true),
        u"通用对话框导出");
    c.importDialog = Named(
        new FileDialogControl(window, QStringLiteral("将站点配置文件导入"), filter, {}, false), u"通用对话框导入");
    // MainControls is returned by value, but it holds only pointers. The widgets belong to the
    // window through their parents, so they live as long as the window.
    return c;
}

// These captions are compared as well as shown. IsRunActive treats any start caption other than
// IdleStartCaption as a run in progress, so the idle text must be set only through this function.
QString IdleStartCaption()
{
    return QStringLiteral("开始站群更新");
}
QString RunningStartCaption()
{
    return QStringLiteral("停止站群更新");
}
QString StoppingStartCaption()
{
    return QStringLiteral("正在停止中..");
}
QString ShowLogCaption()
{
    return QStringLiteral("查看日志");
}
QString HideLogCaption()
{
    return QStringLiteral("关闭日志");
}

void ShowRunBusy(MainControls& controls, bool busy)
{
    QPushButton* start = controls.startButton;
    // The bar is placed 6 pixels in from each side, 10 pixels above the button's lower edge and 5
    // pixels tall. For a 136×44 button it gets (6, 34, 124, 5). It is computed on each call, so it
    // follows the button's current size, and max keeps the width at 0 for a button narrower than
    // 12.
    controls.runBusy->setGeometry(6, start->height() - 10, std::max(start->width() - 12, 0), 5);
    controls.runBusy->setVisible(busy);
}

bool IsRunActive(const MainControls& controls)
{
    // The start button's caption is the run state. Both the running and the stopping captions
    // count as active, and any caption other than the idle one does too.
    return controls.startButton->text() != IdleStartCaption();
}

} // namespace kc::gui
