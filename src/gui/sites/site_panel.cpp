// The binding of panel controls to site fields, the enabling rules and the article folder button.
#include "gui/sites/site_panel.h"

#include "backends/back_ends.h"
#include "config/config_store.h"
#include "gui/common/check_list_box.h"
#include "gui/common/control_tag.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_controls.h"
#include "gui/state/control_state.h"
#include "gui/state/tree_items.h"
#include "platform/desktop.h"
#include "sites/site_line.h"
#include "sites/site_list.h"
#include "text/domain.h"
#include "text/native_path.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <charconv>
#include <cmath>
#include <limits>

namespace kc::gui {
namespace {

// Parses the edit's text with the same count rule the site records use, so a field reads back as
// the value ShowSite wrote into it.
int32_t ToCount(const QLineEdit* edit)
{
    return sites::CountFromText(FromQString(edit->text()));
}

float ToInterval(const QLineEdit* edit)
{
    return sites::IntervalFromText(FromQString(edit->text()));
}

// Qt gives -1 while no item is current; ReadPanel clamps only the back-end kind to 0, and every
// other combo index is stored as read, -1 included.
int32_t Index(const QComboBox* combo)
{
    return combo->currentIndex();
}

void SetIndex(QComboBox* combo, int32_t index)
{
    // A stored index outside the combo's items, such as 5 in a three-item combo, is turned into -1
    // here, so the combo shows no choice rather than keeping the previous site's.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// A list button's tag holds its TextList source as it is, CR LF line breaks included.
std::string TagText(const QPushButton* button)
{
    return FromQString(Tag(button));
}

void SetTagText(QPushButton* button, std::string_view text)
{
    SetTag(button, ToQString(text));
}

// The property that keeps a control's own tooltip while a rule of the site's kind shows its reason instead.
constexpr const char* kOwnToolTip = "kcOwnToolTip";

// A control the site's kind has a use for keeps its own tooltip; one it has none for says why (the caller disables
// it).
void SayWhyNot(QWidget* control, bool usable, const QString& why)
{
    // The own tooltip is captured once, on the first rule run. Later calls would otherwise capture
    // a reason text already put in place and lose the real tooltip for good.
    if (!control->property(kOwnToolTip).isValid())
        control->setProperty(kOwnToolTip, control->toolTip());
    // When a kind that can use the control is shown again, the saved tooltip comes back.
    control->setToolTip(usable ? control->property(kOwnToolTip).toString() : why);
}

} // namespace

QString PanelNumberText(int32_t value)
{
    return QString::number(value);
}

QString PanelNumberText(float value)
{
    // 32 bytes fits every shortest float form; the longest is about 15 characters, such as a
    // negative number with a two-digit exponent.
    char buffer[32];
    // With no format argument, std::to_chars writes the shortest text that reads back to the same
    // float, so 0.01f gives "0.01".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes only ASCII, so Latin-1 decoding takes the text unchanged.
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Only stores the controls and the window; nothing reacts to the controls until Connect runs.
SitePanel::SitePanel(MainControls& controls, QWidget* window)
    : m_c(controls)
    , m_window(window)
{
}

// Each call adds a second set of connections, so it must run once. The window is the context
// object: the connections end when the window is destroyed.
void SitePanel::Connect()
{
    // Each of these boxes decides whether other controls are usable, so every toggle reruns the
    // whole rule set.
    for (QCheckBox* box : {m_c.randomAttributes, m_c.bodyInsert, m_c.bodyInsertFromTags, m_c.tailInsert,
             m_c.titleInsert, m_c.customTitles})
        QObject::connect(box, &QCheckBox::toggled, m_window, [this] { ApplyEnablingRules(); });
    // The kind combo is here too, because the abilities and reason tooltips follow the selected
    // kind.
    for (QComboBox* combo : {m_c.keywordsMode, m_c.goodsMode, m_c.backEndKind})
        QObject::connect(combo, &QComboBox::currentIndexChanged, m_window, [this] { ApplyEnablingRules(); });
    // Block mode only touches the separator and two captions, so it has its own narrower handler.
    QObject::connect(m_c.tailBlocks, &QCheckBox::toggled, m_window, [this] { UpdateTailBlockMode(); });
    QObject::connect(m_c.globalQuotaEnabled, &QCheckBox::toggled, m_window, [this] { UpdateGlobalQuota(); });
    QObject::connect(m_c.chooseDirButton, &QPushButton::clicked, m_window, [this] { ChooseArticleFolder(); });
    // With a custom policy, a right click emits customContextMenuRequested instead of showing a
    // default menu; that signal is used to open the folder.
    m_c.chooseDirButton->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        m_c.chooseDirButton, &QPushButton::customContextMenuRequested, m_window, [this] { OpenArticleFolder(); });
}

sites::SiteConfig SitePanel::ReadPanel() const
{
    // Fields the panel has no control for keep the record's initial values.
    sites::SiteConfig site;
    // An empty kind combo (-1) is stored as kind 0, so the record always names some index.
    site.backEndKind = std::max(0, Index(m_c.backEndKind));
    site.domain = text::NormaliseDomain(FromQString(m_c.domain->text()));
    site.user = FromQString(m_c.user->text());
    site.password = FromQString(m_c.password->text());
    site.siteEncoding = Index(m_c.siteEncoding);
    site.adminDir = text::NormaliseDomain(FromQString(m_c.adminDir->text()));
    // The check comes after normalising, so text that normalises to nothing also gets the default
    // directory.
    if (site.adminDir.empty())
        site.adminDir = sites::kDefaultAdminDir;
    site.securityCode = FromQString(m_c.securityCode->text());
    site.useHttps = m_c.useHttps->isChecked();
    site.keywordsSource = TagText(m_c.keywordsButton);
    site.keywordsMin = ToCount(m_c.keywordsMin);
    site.keywordsMax = ToCount(m_c.keywordsMax);
    site.keywordsMode = Index(m_c.keywordsMode);
    site.goodsSource = TagText(m_c.goodsButton);
    site.goodsMin = ToCount(m_c.goodsMin);
    site.goodsMax = ToCount(m_c.goodsMax);
    site.goodsMode = Index(m_c.goodsMode);
    site.descMin = ToCount(m_c.descMin);
    site.descMax = ToCount(m_c.descMax);
    site.authorsSource = TagText(m_c.authorsButton);
    site.top = m_c.top->isChecked();
    site.recommend = m_c.recommend->isChecked();
    site.featured = m_c.featured->isChecked();
    site.randomAttributes = m_c.randomAttributes->isChecked();
    site.uploadThumb = m_c.uploadThumb->isChecked();
    site.extractThumb = m_c.extractThumb->isChecked();
    site.localiseImages = m_c.localiseImages->isChecked();
    // The whole tree is stored as one joined item list; the ids come separately from CategoryIds,
    // which falls back to the remembered ids while the tree is empty.
    site.categoryData = config::JoinTreeItems(ReadTreeItems(m_c.categoryTree));
    site.categoryIds = CategoryIds();
    site.categorySelected = SelectedTreeIndex(m_c.categoryTree);
    site.articleDir = FromQString(m_c.articleDir->text());
    site.fileEncoding = Index(m_c.fileEncoding);
    site.fileFilter = FromQString(m_c.fileFilter->text());
    site.articleQuota = ToCount(m_c.articleQuota);
    site.intervalMin = ToInterval(m_c.intervalMin);
    site.intervalMax = ToInterval(m_c.intervalMax);
    site.deleteAfter = m_c.deleteAfter->isChecked();
    site.firstLineTitle = m_c.firstLineTitle->isChecked();
    site.paragraphTags = m_c.paragraphTags->isChecked();
    site.rewriteType = Index(m_c.rewriteType);
    site.customTitles = m_c.customTitles->isChecked();
    site.customTitlesSource = TagText(m_c.customTitlesButton);
    site.customTitlesInOrder = m_c.customTitlesInOrder->isChecked();
    site.customTitlesDelete = m_c.customTitlesDelete->isChecked();
    site.bodyInsert = m_c.bodyInsert->isChecked();
    site.bodyInsertSource = TagText(m_c.bodyInsertButton);
    site.bodyInsertMin = ToCount(m_c.bodyInsertMin);
    site.bodyInsertMax = ToCount(m_c.bodyInsertMax);
    site.bodyInsertChange = m_c.bodyInsertChange->isChecked();
    site.bodyInsertFromTags = m_c.bodyInsertFromTags->isChecked();
    site.tailInsert = m_c.tailInsert->isChecked();
    site.tailInsertSource = TagText(m_c.tailInsertButton);
    site.tailInsertMin = ToCount(m_c.tailInsertMin);
    site.tailInsertMax = ToCount(m_c.tailInsertMax);
    site.tailInsertChange = m_c.tailInsertChange->isChecked();
    site.tailBlocks = m_c.tailBlocks->isChecked();
    site.blockSeparator = FromQString(m_c.blockSeparator->text());
    site.titleInsert = m_c.titleInsert->isChecked();
    site.titleInsertSource = TagText(m_c.titleInsertButton);
    site.titleInsertPercent = ToCount(m_c.titleInsertPercent);
    site.titleInsertPlace = Index(m_c.titleInsertPlace);
    site.titleInsertSeparator = FromQString(m_c.titleInsertSeparator->text());
    return site;
}

// Controls are written first and the rules applied last. Each setChecked that changes a box
// already fires the rules, but a site whose boxes match the previous site's fires nothing, so the
// final call makes sure the enabling and tooltips fit this site.
void SitePanel::ShowSite(const sites::SiteConfig& site)
{
    // A value that names no kind is served as a shop, and shown so.
    SetIndex(m_c.backEndKind, backend::KindValue(backends::KindOf(site)));
    m_c.domain->setText(ToQString(site.domain));
    m_c.user->setText(ToQString(site.user));
    m_c.password->setText(ToQString(site.password));
    SetIndex(m_c.siteEncoding, site.siteEncoding);
    m_c.adminDir->setText(ToQString(site.adminDir));
    m_c.securityCode->setText(ToQString(site.securityCode));
    m_c.useHttps->setChecked(site.useHttps);
    SetTagText(m_c.keywordsButton, site.keywordsSource);
    m_c.keywordsMin->setText(PanelNumberText(site.keywordsMin));
    m_c.keywordsMax->setText(PanelNumberText(site.keywordsMax));
    SetIndex(m_c.keywordsMode, site.keywordsMode);
    SetTagText(m_c.goodsButton, site.goodsSource);
    m_c.goodsMin->setText(PanelNumberText(site.goodsMin));
    m_c.goodsMax->setText(PanelNumberText(site.goodsMax));
    SetIndex(m_c.goodsMode, site.goodsMode);
    m_c.descMin->setText(PanelNumberText(site.descMin));
    m_c.descMax->setText(PanelNumberText(site.descMax));
    SetTagText(m_c.authorsButton, site.authorsSource);
    m_c.top->setChecked(site.top);
    m_c.recommend->setChecked(site.recommend);
    m_c.featured->setChecked(site.featured);
    m_c.randomAttributes->setChecked(site.randomAttributes);
    m_c.uploadThumb->setChecked(site.uploadThumb);
    m_c.extractThumb->setChecked(site.extractThumb);
    m_c.localiseImages->setChecked(site.localiseImages);
    // This also makes the shown site the tree's owner and forgets any withheld tree.
    ShowCategoriesOf(site);
    m_c.articleDir->setText(ToQString(site.articleDir));
    SetIndex(m_c.fileEncoding, site.fileEncoding);
    m_c.fileFilter->setText(ToQString(site.fileFilter));
    m_c.articleQuota->setText(PanelNumberText(site.articleQuota));
    // Intervals use the float overload, so a stored 0.5 shows as "0.5", not as a long decimal.
    m_c.intervalMin->setText(PanelNumberText(site.intervalMin));
    m_c.intervalMax->setText(PanelNumberText(site.intervalMax));
    m_c.deleteAfter->setChecked(site.deleteAfter);
    m_c.firstLineTitle->setChecked(site.firstLineTitle);
    m_c.paragraphTags->setChecked(site.paragraphTags);
    SetIndex(m_c.rewriteType, site.rewriteType);
    m_c.customTitles->setChecked(site.customTitles);
    SetTagText(m_c.customTitlesButton, site.customTitlesSource);
    m_c.customTitlesInOrder->setChecked(site.customTitlesInOrder);
    m_c.customTitlesDelete->setChecked(site.customTitlesDelete);
    m_c.bodyInsert->setChecked(site.bodyInsert);
    SetTagText(m_c.bodyInsertButton, site.bodyInsertSource);
    m_c.bodyInsertMin->setText(PanelNumberText(site.bodyInsertMin));
    m_c.bodyInsertMax->setText(PanelNumberText(site.bodyInsertMax));
    m_c.bodyInsertChange->setChecked(site.bodyInsertChange);
    m_c.bodyInsertFromTags->setChecked(site.bodyInsertFromTags);
    m_c.tailInsert->setChecked(site.tailInsert);
    SetTagText(m_c.tailInsertButton, site.tailInsertSource);
    m_c.tailInsertMin->setText(PanelNumberText(site.tailInsertMin));
    m_c.tailInsertMax->setText(PanelNumberText(site.tailInsertMax));
    m_c.tailInsertChange->setChecked(site.tailInsertChange);
    m_c.tailBlocks->setChecked(site.tailBlocks);
    m_c.blockSeparator->setText(ToQString(site.blockSeparator));
    m_c.titleInsert->setChecked(site.titleInsert);
    SetTagText(m_c.titleInsertButton, site.titleInsertSource);
    m_c.titleInsertPercent->setText(PanelNumberText(site.titleInsertPercent));
    SetIndex(m_c.titleInsertPlace, site.titleInsertPlace);
    m_c.titleInsertSeparator->setText(ToQString(site.titleInsertSeparator));
    ApplyEnablingRules();
}

sites::SiteConfig SitePanel::SiteFromMainWindow() const
{
    // Reading the whole panel reuses its normalising and defaults. Only the connection fields are
    // copied, so lists, categories and article settings stay at their initial values.
    const sites::SiteConfig panel = ReadPanel();
    sites::SiteConfig site;
    site.backEndKind = panel.backEndKind;
    site.domain = panel.domain;
    site.adminDir = panel.adminDir;
    site.user = panel.user;
    site.password = panel.password;
    site.siteEncoding = panel.siteEncoding;
    site.securityCode = panel.securityCode;
    site.useHttps = panel.useHttps;
    return site;
}

std::string SitePanel::CategoryIds() const
{
    // An empty tree means the categories were never read or were cleared. The ids remembered from
    // the shown site stand in, so saving does not wipe them.
    if (m_c.categoryTree->topLevelItemCount() == 0)
        return m_idsWithoutTree;
    std::string ids;
    // Only fully checked items count; locked (half-checked) items are skipped. Checked values 3, 7
    // and 12 give "3,7,12", and a tree with nothing checked gives an empty string even when
    // remembered ids exist.
    for (int64_t value : CheckedTreeValues(m_c.categoryTree)) {
        if (!ids.empty())
            ids += ',';
        ids += std::to_string(value);
    }
    return ids;
}

void SitePanel::ClearCategories()
{
    // Both are emptied, so CategoryIds returns an empty string afterwards.
    WriteTreeItems(m_c.categoryTree, {});
    m_idsWithoutTree.clear();
}

void SitePanel::ShowCategoriesOf(const sites::SiteConfig& site)
{
    // The tree is filled before the selection is set, because the selected index counts items of
    // the new tree.
    WriteTreeItems(m_c.categoryTree, config::SplitTreeItems(site.categoryData));
    SelectTreeIndex(m_c.categoryTree, site.categorySelected);
    m_idsWithoutTree = site.categoryIds;
    m_treeOwner = sites::SiteLabel(site);
    m_withheldFrom.clear();
}

void SitePanel::WithholdCategories()
{
    // Only the first failed read records the owner, so repeated failures keep naming the site
    // whose tree was first taken out of view.
    if (m_withheldFrom.empty())
        m_withheldFrom = m_treeOwner;
    ClearCategories();
}

std::string SitePanel::PanelFingerprint() const
{
    WalkOptions options;
    // The site list is left out by its object name, so picking another site alone does not change
    // the fingerprint.
    options.excludedNames = {m_c.siteList->objectName()};
    return WindowFingerprint(m_window, options);
}

void SitePanel::ApplyEnablingRules()
{
    // What the site's kind can do with each setting: a control it has no use for is disabled and says why.
    const backend::SiteKind kind
        = backend::KindOfValue(std::max(0, Index(m_c.backEndKind))).value_or(backend::SiteKind::kEcShop);
    const backend::Abilities& can = backends::BackEndOfKind(kind).Can();
    // Caption of the kind, used as the opening words of every reason tooltip below.
    const QString sites = ToQString(backend::KindCaption(kind)) + QStringLiteral(" 网站");

    const bool randomAttributes = m_c.randomAttributes->isChecked();
    // "Top" depends only on the random-attributes box. "Recommend" and "featured" also need the
    // kind's ability, and their reason tooltip follows the ability alone, so when random
    // attributes disable them they keep their own tooltip.
    m_c.top->setEnabled(!randomAttributes);
    for (QCheckBox* box : {m_c.recommend, m_c.featured}) {
        box->setEnabled(!randomAttributes && can.recommendAndFeatured);
        SayWhyNot(box, can.recommendAndFeatured,
            sites + QStringLiteral("的文章没有“推荐”和“精选”，只有“置顶”会发送；勾选照样保存，但不会发送"));
    }

    const int keywordsMode = m_c.keywordsMode->currentIndex();
    // Only mode 0 uses the keyword list button. Modes 2 and 3 take no counts, so mode 1 gives a
    // disabled button with usable counts, and mode 2 disables all three.
    m_c.keywordsButton->setEnabled(keywordsMode == 0);
    const bool keywordCounts = keywordsMode != 2 && keywordsMode != 3;
    m_c.keywordsMin->setEnabled(keywordCounts);
    m_c.keywordsMax->setEnabled(keywordCounts);

    // The list button and counts need goods mode 0 and a kind with goods links. The mode combo
    // itself needs only the ability, so with a capable kind and mode 1 the three controls are
    // disabled but keep their own tooltips.
    const bool goods = m_c.goodsMode->currentIndex() == 0 && can.goodsLinks;
    const QString noGoods = sites + QStringLiteral("的文章没有关联商品：商品ID照样保存，但不会发送");
    m_c.goodsMode->setEnabled(can.goodsLinks);
    SayWhyNot(m_c.goodsMode, can.goodsLinks, noGoods);
    for (QWidget* control : std::initializer_list<QWidget*>{m_c.goodsButton, m_c.goodsMin, m_c.goodsMax}) {
        control->setEnabled(goods);
        SayWhyNot(control, can.goodsLinks, noGoods);
    }

    m_c.authorsButton->setEnabled(can.authorText);
    SayWhyNot(m_c.authorsButton, can.authorText,
        sites + QStringLiteral("的文章没有作者文字（文章的作者是登录的用户）：作者列表照样保存，但不会发送"));
    m_c.adminDir->setEnabled(can.adminDir);
    SayWhyNot(
        m_c.adminDir, can.adminDir, sites + QStringLiteral("没有后台目录：程序从网站地址找到它的接口，这一项不用填"));
    m_c.securityCode->setEnabled(can.securityCode);
    SayWhyNot(m_c.securityCode, can.securityCode, sites + QStringLiteral("的登录没有安全码，这一项不用填"));
    m_c.siteEncoding->setEnabled(can.siteEncoding);
    SayWhyNot(m_c.siteEncoding, can.siteEncoding, sites + QStringLiteral("的接口总是 UTF-8，不用选编码"));
    // The window's own access method and the captcha tool go with the site shown: they mean something only for a
    // kind that has them, and a site of another kind shown again gives them back.
    m_c.accessMethod->setEnabled(can.accessMethods);
    SayWhyNot(m_c.accessMethod, can.accessMethods,
        sites
            + QStringLiteral("不分访问方式（它的请求总用自己的会话）；访问方式对其他站点照样起作用，"
                             "选中其他类型的站点时可以修改"));
    for (QWidget* control : std::initializer_list<QWidget*>{m_c.captchaLink, m_c.captchaIcon}) {
        control->setEnabled(can.captchaSwitch);
        SayWhyNot(control, can.captchaSwitch,
            QStringLiteral("关闭验证码改的是网店服务器上的后台文件，") + sites
                + QStringLiteral("的登录没有这个验证码；选中其他类型的站点时可以打开"));
    }

    const bool body = m_c.bodyInsert->isChecked();
    // A body list of the site's own is used only while insertion is on and tags are not the
    // source. Body on with tags on disables the button, counts and change box, while the tags box
    // stays usable.
    const bool ownBodyList = body && !m_c.bodyInsertFromTags->isChecked();
    m_c.bodyInsertButton->setEnabled(ownBodyList);
    m_c.bodyInsertMin->setEnabled(ownBodyList);
    m_c.bodyInsertMax->setEnabled(ownBodyList);
    m_c.bodyInsertChange->setEnabled(ownBodyList);
    m_c.bodyInsertFromTags->setEnabled(body);

    const bool tail = m_c.tailInsert->isChecked();
    m_c.tailInsertButton->setEnabled(tail);
    m_c.tailInsertMin->setEnabled(tail);
    m_c.tailInsertMax->setEnabled(tail);
    m_c.tailInsertChange->setEnabled(tail);
    // Block mode matters only for tail insertion, so it follows the tail box.
    m_c.tailBlocks->setEnabled(tail);

    const bool title = m_c.titleInsert->isChecked();
    m_c.titleInsertButton->setEnabled(title);
    m_c.titleInsertPercent->setEnabled(title);
    m_c.titleInsertPlace->setEnabled(title);
    m_c.titleInsertSeparator->setEnabled(title);

    const bool custom = m_c.customTitles->isChecked();
    m_c.customTitlesButton->setEnabled(custom);
    m_c.customTitlesDelete->setEnabled(custom);
    m_c.customTitlesInOrder->setEnabled(custom);

    // Runs last, because the separator depends on both the tail box and the block box. Toggling
    // the tail box reaches only this method, so the separator would otherwise lag.
    UpdateTailBlockMode();
}

void SitePanel::UpdateTailBlockMode()
{
    const bool blocks = m_c.tailBlocks->isChecked();
    // The separator needs block mode and tail insertion together. The captions below switch
    // between the keyword wording and the block wording, and setText leaves the box's check state
    // alone.
    m_c.blockSeparator->setEnabled(blocks && m_c.tailInsert->isChecked());
    m_c.tailInsert->setText(blocks ? QStringLiteral("尾部插入文章块") : QStringLiteral("尾部插入关键词"));
    m_c.tailInsertButton->setText(blocks ? QStringLiteral("输入路径列表..") : QStringLiteral("输入关键词列表.."));
}

void SitePanel::UpdateGlobalQuota()
{
    m_c.globalQuota->setEnabled(m_c.globalQuotaEnabled->isChecked());
}

void SitePanel::ChooseArticleFolder()
{
    // The dialog opens at the current folder text. No value back leaves the field as it was.
    const std::optional<QString> folder
        = ChooseFolder(m_window, QStringLiteral("请选择一个文件夹"), m_c.articleDir->text());
    if (folder)
        m_c.articleDir->setText(folder->trimmed());
}

void SitePanel::OpenArticleFolder()
{
    const QString path = m_c.articleDir->text();
    const std::filesystem::path native = text::NativePath(FromQString(path));
    // The test is on the typed text, in any letter case, so "tool.EXE" starts a program; any other
    // text is opened as a folder.
    if (path.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        platform::StartProgram(native);
    else
        platform::OpenFolder(native);
}

} // namespace kc::gui
