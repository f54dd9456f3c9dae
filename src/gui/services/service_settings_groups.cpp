// The service settings window's groups of controls, one per service and the preview, and the help labels of
// their registration links.
#include "gui/services/service_settings_window.h"

#include "gui/common/qt_text.h"
#include "gui/tools/tool_widgets.h"
#include "platform/desktop.h"
#include "text/literal.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kc::gui {
namespace {

using namespace tool_widgets;

// The registration pages: each service's public site, where an account and its keys are had.
constexpr const char* kBaiduSite = "https://ai.baidu.com/";
// Each address is both the href and the tooltip of its group's registration label. Clicking the
// label opens it through the handler connected in AddHelpLink.
constexpr const char* kIflytekSite = "https://www.xfyun.cn/";
constexpr const char* k5118Site = "https://www.5118.com/";

// Builds a rich-text label that holds a single anchor whose href is url. The label is not put in
// any layout: eventFilter places it by hand in the group's top border. adjustSize gives it its
// size-hint size before the first placement.
QLabel* RegistrationLink(QWidget* parent, const char16_t* name, const char* url)
{
    auto* link = Named(new QLabel(parent), name);
    // Without rich text the anchor markup would show as literal text, and clicking would emit no
    // linkActivated.
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"") + QString::fromLatin1(url) + QStringLiteral("\">")
        + QStringLiteral("注册申请") + QStringLiteral("</a>"));
    link->setToolTip(QString::fromLatin1(url));
    link->adjustSize();
    return link;
}

// A label before a control, right-aligned in its grid column.
QLabel* Caption(QWidget* parent, const char16_t* text)
{
    auto* label = Label(parent, text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The three target radio buttons of a keyword service, in a row: "标题", "内容", "标题内容".
QHBoxLayout* TargetRow(QWidget* group, std::array<QRadioButton*, 3>& radios, const char16_t* title,
    const char16_t* body, const char16_t* both)
{
    auto* row = new QHBoxLayout;
    radios[0] = Radio(group, title, u"标题", true);
    radios[1] = Radio(group, body, u"内容");
    radios[2] = Radio(group, both, u"标题内容");
    for (QRadioButton* radio : radios)
        row->addWidget(radio);
    row->addStretch(1);
    return row;
}

} // namespace

// Captions go in grid column 0 and fields in column 1. The target row sits in column 1 under the
// fields, so it lines up with them. The help link is added last, once the group's contents exist.
QGroupBox* ServiceSettingsWindow::BuildBaiduGroup()
{
    auto* group = Named(new QGroupBox(QStringLiteral("百度分词(按词性完整拆分)"), this), u"分组框百度分词");
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    m_baiduAppId = Edit(group, u"编辑框百度分词APPID", u"");
    m_baiduApiKey = Edit(group, u"编辑框百度分词APIKey", u"");
    m_baiduSecretKey = Edit(group, u"编辑框百度分词SecretKey", u"");
    grid->addWidget(Caption(group, u"APPID："), 0, 0);
    grid->addWidget(m_baiduAppId, 0, 1);
    grid->addWidget(Caption(group, u"APIKey："), 1, 0);
    grid->addWidget(m_baiduApiKey, 1, 1);
    grid->addWidget(Caption(group, u"SecretKey："), 2, 0);
    grid->addWidget(m_baiduSecretKey, 2, 1);
    // m_baiduTarget is what CurrentCredentials reads, through TargetOf, as the baidu target.
    grid->addLayout(TargetRow(group, m_baiduTarget, u"单选框百度标题", u"单选框百度内容", u"单选框百度标题内容"), 3, 1);
    // Index 0 picks both the link's object name in AddHelpLink's kLinkNames and the m_helpLinks
    // slot. Each group needs its own index, or a later group would overwrite the entry. The \r\n
    // breaks are turned into \n by AddHelpLink.
    AddHelpLink(0, group, u"标签百度分词",
        u"注册后进入'控制台' - '自然语言处理'\r\n创建应用后可看到APPID,APIKey和SecretKey。\r\n"
        u"百度AI开放平台提供500000次额度",
        kBaiduSite);
    return group;
}

// Same layout as the baidu group, with two keys, so the target row moves up to grid row 2.
QGroupBox* ServiceSettingsWindow::BuildIflytekGroup()
{
    auto* group = Named(new QGroupBox(QStringLiteral("讯飞提词(浓缩提取)"), this), u"分组框讯飞分词");
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    m_iflytekAppId = Edit(group, u"编辑框讯飞分词APPID", u"");
    m_iflytekApiKey = Edit(group, u"编辑框讯飞分词APIKey", u"");
    grid->addWidget(Caption(group, u"APPID："), 0, 0);
    grid->addWidget(m_iflytekAppId, 0, 1);
    grid->addWidget(Caption(group, u"APIKey："), 1, 0);
    grid->addWidget(m_iflytekApiKey, 1, 1);
    grid->addLayout(
        TargetRow(group, m_iflytekTarget, u"单选框讯飞标题", u"单选框讯飞内容", u"单选框讯飞标题内容"), 2, 1);
    AddHelpLink(1, group, u"标签讯飞分词",
        u"注册后进入'控制台' - '自然语言处理' - '关键词提取'\r\n开通后可看到APPID和APIKey。\r\n"
        u"讯飞开放平台关键词提取服务每天有20000次请求额度",
        kIflytekSite);
    return group;
}

// A single key field, with the target row in grid row 1; help index 2.
QGroupBox* ServiceSettingsWindow::BuildCoreWordsGroup()
{
    auto* group = Named(new QGroupBox(QStringLiteral("5118提词(浓缩提取，侧重站长)"), this), u"分组框5118分词");
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    m_coreWordsApiKey = Edit(group, u"编辑框5118分词APIKey", u"");
    grid->addWidget(Caption(group, u"APIKey："), 0, 0);
    grid->addWidget(m_coreWordsApiKey, 0, 1);
    grid->addLayout(
        TargetRow(group, m_coreWordsTarget, u"单选框5118标题", u"单选框5118内容", u"单选框5118标题内容"), 1, 1);
    // Room below the controls for the three lines of help.
    grid->setRowMinimumHeight(2, 8);
    AddHelpLink(2, group, u"标签5118分词",
        u"注册后请到'智能核心词提取API' - '获取应用',购买调用\r\n再到右上角'用户图标' - '我的API',可看到APIKey\r\n"
        u"具体费用自行查询。",
        k5118Site);
    return group;
}

// Has no target row. Row 1 holds the two checkboxes and row 2 the over-length choice with its
// limit field. Help index 3 also links to the 5118 site.
QGroupBox* ServiceSettingsWindow::BuildRewriteGroup()
{
    auto* group = Named(new QGroupBox(QStringLiteral("5118智能原创"), this), u"分组框5118智能原创");
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    m_rewriteApiKey = Edit(group, u"编辑框5118智能原创APIKey", u"");
    grid->addWidget(Caption(group, u"APIKey："), 0, 0);
    grid->addWidget(m_rewriteApiKey, 0, 1);
    auto* checks = new QHBoxLayout;
    m_skipOnFailure = Check(group, u"选择框失败跳过更新", u"失败跳过更新");
    m_rewriteTitle = Check(group, u"选择框同时伪原创标题", u"同时伪原创标题", true);
    checks->addWidget(m_skipOnFailure);
    checks->addWidget(m_rewriteTitle);
    checks->addStretch(1);
    grid->addLayout(checks, 1, 1);
    auto* overLength = new QHBoxLayout;
    // The order of m_overLength matters to CurrentCredentials. Index 1 maps to kCutToLimit and
    // index 2 to kKeepRestUnrewritten. Anything else, including index 0 here, maps to kSendWhole.
    // The limit field sits between radios 0 and 1, so the row reads as one sentence.
    m_overLength[0] = Radio(group, u"单选框超出处理", u"超出字数：");
    // The text "5000" is parsed by services::LengthLimitFromText on every CurrentCredentials call.
    m_lengthLimit = Edit(group, u"编辑框超出字数", u"5000");
    m_lengthLimit->setFixedWidth(56);
    m_overLength[1] = Radio(group, u"单选框超出截断", u"截断");
    m_overLength[2] = Radio(group, u"单选框超出保留", u"超出部分保留原文", true);
    overLength->addWidget(m_overLength[0]);
    overLength->addWidget(m_lengthLimit);
    overLength->addWidget(m_overLength[1]);
    overLength->addWidget(m_overLength[2]);
    overLength->addStretch(1);
    grid->addLayout(overLength, 2, 1);
    AddHelpLink(3, group, u"标签5118智能原创",
        u"注册后请到'一键智能原创API' - '获取应用',购买调用\r\n再到右上角'用户图标' - '我的API',可看到APIKey。\r\n"
        u"具体费用自行查询。",
        k5118Site);
    return group;
}

// A plain widget rather than a group box, with zero margins so it sits flush in Build's bottom row
// beside the configuration buttons. CurrentCredentials copies the field's text unparsed into
// settings.pictureNetworks.
QWidget* ServiceSettingsWindow::BuildPictureRow()
{
    auto* group = new QWidget(this);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(0, 0, 0, 0);
    m_pictureNetworks = Edit(group, u"编辑框图片允许网段", u"");
    m_pictureNetworks->setPlaceholderText(QStringLiteral("只从公网下载；内网图片服务器如 192.168.1.0/24"));
    m_pictureNetworks->setToolTip(
        QStringLiteral("文章中的图片地址来自采集的网页，只从公网地址下载，本机、内网和链路本地地址一律拒绝。\n"
                       "如果图片放在内网的图片服务器上，在这里写它的网段或地址，多个用逗号分隔，"
                       "例如：192.168.1.0/24, 10.0.0.5\n"
                       "每张图片最多 10 MB，最多 30 秒。"));
    grid->addWidget(Caption(group, u"文章图片允许的内网网段："), 0, 0);
    grid->addWidget(m_pictureNetworks, 0, 1);
    return group;
}

// The grid has four columns. The sitemap checkbox spans all of row 0. In row 1 the token field
// spans columns 2 and 3. In row 2 the key takes column 2 and the endpoint column 3. Columns 2 and
// 3 stretch equally, so the token field is as wide as key and endpoint together.
// CurrentCredentials reads none of these controls.
QGroupBox* ServiceSettingsWindow::BuildSearchPushGroup()
{
    auto* group = Named(new QGroupBox(QStringLiteral("搜索引擎推送"), this), u"分组框搜索引擎推送");
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    m_rebuildSitemap = Check(group, u"选择框更新站点地图", u"发布后更新网站的站点地图");
    m_rebuildSitemap->setToolTip(
        QStringLiteral("站点发布了文章后，用它的后台重新生成 sitemaps.xml（按网站自己的频率和优先级）"));
    grid->addWidget(m_rebuildSitemap, 0, 0, 1, 4);
    m_baiduPush = Check(group, u"选择框百度推送", u"百度推送");
    m_baiduPushToken = Edit(group, u"编辑框百度推送Token", u"");
    m_baiduPushToken->setPlaceholderText(QStringLiteral("百度搜索资源平台“普通收录”的 token"));
    grid->addWidget(m_baiduPush, 1, 0);
    grid->addWidget(Caption(group, u"Token："), 1, 1);
    grid->addWidget(m_baiduPushToken, 1, 2, 1, 2);
    m_indexNowPush = Check(group, u"选择框IndexNow推送", u"IndexNow推送");
    m_indexNowKey = Edit(group, u"编辑框IndexNowKey", u"");
    m_indexNowKey->setPlaceholderText(QStringLiteral("密钥，8–128 位"));
    m_indexNowKey->setToolTip(
        QStringLiteral("8 到 128 个字母、数字或减号；网站根目录要有一个以密钥命名的 .txt 文件，内容就是密钥"));
    m_indexNowEndpoint = Edit(group, u"编辑框IndexNow接口", u"");
    // The whole default address does not fit the box: the box says what an empty value means, the tip the address.
    m_indexNowEndpoint->setPlaceholderText(QStringLiteral("接口地址，留空用默认"));
    m_indexNowEndpoint->setToolTip(QStringLiteral("IndexNow 的接口地址；留空时用 https://api.indexnow.org/indexnow"));
    grid->addWidget(m_indexNowPush, 2, 0);
    grid->addWidget(Caption(group, u"Key："), 2, 1);
    grid->addWidget(m_indexNowKey, 2, 2);
    grid->addWidget(m_indexNowEndpoint, 2, 3);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    // The window has no per-site settings: a site differs only through its section of the settings file.
    group->setToolTip(QStringLiteral("所有站点共用这里的设置。窗口里没有单独某个站点的推送设置；要让某个站点不同，"
                                     "可以在配置文件 Kestrune Courier.ini 里该站点的“站点序号_N”一节写"
                                     "“更新站点地图”“百度推送”“百度推送Token”“IndexNow推送”“IndexNowKey”。"));
    return group;
}

// Stacks, from the top: the source title with its paste button, the source body, the result title
// with its copy button, the result body, the service choice with the start button, and the batch
// row. Both text boxes get stretch 1, so they split any extra height evenly.
QGroupBox* ServiceSettingsWindow::BuildPreviewGroup()
{
    auto* group = Named(new QGroupBox(QStringLiteral("调用预览"), this), u"分组框5");
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(4);

    auto* titleRow = new QHBoxLayout;
    m_sourceTitle = Edit(group, u"编辑框原始标题", u"");
    m_sourceTitle->setPlaceholderText(QStringLiteral("原始标题"));
    titleRow->addWidget(Label(group, u"原始标题："));
    titleRow->addWidget(m_sourceTitle, 1);
    // Build connects this button to replace only the source body with the clipboard text; the
    // title is left as it is.
    m_pasteSource = Button(group, u"按钮粘贴原文", u"粘贴");
    m_pasteSource->setToolTip(QStringLiteral("用剪贴板中的文字替换原文内容"));
    titleRow->addWidget(m_pasteSource);
    layout->addLayout(titleRow);
    m_sourceBody = TextBox(group, u"编辑框原文内容");
    m_sourceBody->setPlaceholderText(QStringLiteral("原文内容"));
    layout->addWidget(m_sourceBody, 1);

    auto* resultRow = new QHBoxLayout;
    m_resultTitle = Edit(group, u"编辑框结果标题", u"");
    m_resultTitle->setPlaceholderText(QStringLiteral("结果标题"));
    resultRow->addWidget(Label(group, u"结果标题："));
    resultRow->addWidget(m_resultTitle, 1);
    m_copyResult = Button(group, u"按钮复制结果", u"复制");
    m_copyResult->setToolTip(QStringLiteral("把结果内容复制到剪贴板"));
    resultRow->addWidget(m_copyResult);
    layout->addLayout(resultRow);
    m_resultBody = TextBox(group, u"编辑框结果内容");
    m_resultBody->setPlaceholderText(QStringLiteral("结果内容"));
    layout->addWidget(m_resultBody, 1);

    auto* serviceRow = new QHBoxLayout;
    // CurrentService reads this order: index 1 is iflytek, 2 is core words and 3 is rewrite, and
    // index 0 or no choice means baidu.
    m_services[0] = Radio(group, u"单选框百度分词", u"百度分词", true);
    m_services[1] = Radio(group, u"单选框讯飞分词", u"讯飞提词");
    m_services[2] = Radio(group, u"单选框5118分词", u"5118提词");
    m_services[3] = Radio(group, u"单选框5118智能原创", u"5118智能原创");
    for (QRadioButton* radio : m_services)
        serviceRow->addWidget(radio);
    serviceRow->addStretch(1);
    m_start = Button(group, u"按钮开始调用", u"开始调用");
    m_start->setMinimumWidth(90);
    serviceRow->addWidget(m_start);
    layout->addLayout(serviceRow);

    auto* batchRow = new QHBoxLayout;
    m_batch = Button(group, u"按钮批量处理", u" 选择本地目录批量处理..");
    m_batch->setToolTip(QStringLiteral("用选中的接口处理目录中的每个文件，结果保存到该目录下以接口命名的子目录"));
    // Wide enough for the progress captions of large folders.
    m_batch->setMinimumWidth(
        m_batch->fontMetrics().horizontalAdvance(QStringLiteral(" (88888:88888) 已成功 88888 篇")) + 24);
    // Passed unchanged to ArticleSource::ScanFolder on each batch.
    m_filter = Edit(group, u"编辑框5119智能原创文件过滤", u"*.txt|*.htm|*.html");
    m_filter->setToolTip(QStringLiteral("批量处理的文件过滤，多个用“|”隔开"));
    batchRow->addWidget(m_batch);
    batchRow->addWidget(Label(group, u"文件过滤："));
    batchRow->addWidget(m_filter, 1);
    layout->addLayout(batchRow);
    return group;
}

// index must be below 4, the size of kLinkNames, and must index m_helpLinks. The link and help
// label are children of group but sit outside its layout. eventFilter moves the link whenever the
// group resizes or shows, and ShowHelp places the help. That is why the window filters events of
// both the group and the link.
void ServiceSettingsWindow::AddHelpLink(
    size_t index, QGroupBox* group, const char16_t* helpName, const char16_t* help, const char* url)
{
    static const char16_t* const kLinkNames[]
        = {u"超级链接框百度分词", u"超级链接框讯飞分词", u"超级链接框5118分词", u"超级链接框5118智能原创"};
    HelpLink& entry = m_helpLinks[index];
    entry.group = group;
    // The link sits in the group's top border, right; the help covers the group's controls below it.
    entry.link = RegistrationLink(group, kLinkNames[index], url);
    // A filled background lets the link cover the group box's border line where it overlaps it.
    entry.link->setAutoFillBackground(true);
    QString text = S(help);
    // Normalized so each line break is a single \n before the label's word wrapping lays out the
    // text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    entry.help = Named(new QLabel(text, group), helpName);
    entry.help->setWordWrap(true);
    entry.help->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    entry.help->setFrameShape(QFrame::StyledPanel);
    entry.help->setMargin(6);
    entry.help->setAutoFillBackground(true);
    // The tooltip palette roles make the panel look like a tooltip as it covers the group's
    // controls.
    entry.help->setBackgroundRole(QPalette::ToolTipBase);
    entry.help->setForegroundRole(QPalette::ToolTipText);
    // Stays hidden until ShowHelp picks this entry; the hide timer or another link's help hides it
    // again.
    entry.help->hide();
    group->installEventFilter(this);
    entry.link->installEventFilter(this);
    // linkActivated carries the href, which is the site address, passed on as UTF-8 from
    // toStdString. Clicks are handled only here.
    connect(entry.link, &QLabel::linkActivated, this,
        [](const QString& address) { platform::OpenUrl(address.toStdString()); });
}

// Stops any pending linger so it cannot hide the help just shown. Every other help is hidden, so
// at most one shows. Example: a 400×150 group whose link bottom is at 17 puts the help at (8, 19),
// 384 wide and 125 high. The height never goes below 24, even in a short group.
void ServiceSettingsWindow::ShowHelp(size_t index)
{
    m_hideTimer.stop();
    for (size_t k = 0; k < m_helpLinks.size(); ++k) {
        const HelpLink& entry = m_helpLinks[k];
        if (k != index) {
            entry.help->hide();
            continue;
        }
        const QRect area = entry.group->rect();
        const int top = entry.link->geometry().bottom() + 2;
        entry.help->setGeometry(8, top, area.width() - 16, std::max(area.height() - top - 6, 24));
        // Raised above the group's controls, which are also its children and would otherwise paint
        // over it.
        entry.help->raise();
        entry.help->show();
    }
}

// Checks each entry for the watched object. A group resize or show pins the link to the top right,
// 12 pixels in, at y 0: a 400-wide group with a 60-wide link puts it at x 328. Entering a link
// remembers its index and starts the show delay, unless that help is already visible. Leaving a
// link cancels the delay and starts the linger, after which every help is hidden. The base result
// is returned, so no event is consumed.
bool ServiceSettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    for (size_t k = 0; k < m_helpLinks.size(); ++k) {
        HelpLink& entry = m_helpLinks[k];
        if (watched == entry.group && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            const QSize size = entry.link->sizeHint();
            entry.link->setGeometry(entry.group->width() - size.width() - 12, 0, size.width(), size.height());
            entry.link->raise();
        } else if (watched == entry.link && event->type() == QEvent::Enter) {
            m_hideTimer.stop();
            m_hovered = k;
            if (!entry.help->isVisible())
                m_hoverTimer.start();
        } else if (watched == entry.link && event->type() == QEvent::Leave) {
            m_hoverTimer.stop();
            m_hideTimer.start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kc::gui
