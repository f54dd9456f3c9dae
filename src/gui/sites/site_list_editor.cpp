// The site list's handlers: every change goes to the records and the list box together.
#include "gui/sites/site_list_editor.h"

#include "backends/back_ends.h"
#include "config/config_store.h"
#include "ecshop/category_tree.h"
#include "gui/common/check_list_box.h"
#include "gui/common/control_tag.h"
#include "gui/common/file_dialog_control.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_controls.h"
#include "gui/sites/site_labels.h"
#include "gui/sites/site_panel.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace kc::gui {
SiteListEditor::SiteListEditor(MainControls& controls, SitePanel& panel, sites::SiteList& list,
    config::ConfigStore& store, SiteLabels& labels, bool& settingsDirty, QWidget* window)
    : m_c(controls)
    , m_panel(panel)
    , m_list(list)
    , m_store(store)
    , m_labels(labels)
    , m_settingsDirty(settingsDirty)
    , m_window(window)
{
}

void SiteListEditor::Connect()
{
    QObject::connect(m_c.siteList, &QListWidget::currentRowChanged, m_window, [this] { OnSiteSelected(false); });
    QObject::connect(m_c.siteList, &CheckListBox::checkChanged, m_window, [this](int row) { OnSiteCheckChanged(row); });
    QObject::connect(m_c.addButton, &QPushButton::clicked, m_window, [this] { AddSite(); });
    QObject::connect(m_c.deleteButton, &QPushButton::clicked, m_window, [this] { DeleteSite(); });
    QObject::connect(m_c.clearButton, &QPushButton::clicked, m_window, [this] { ClearSites(); });
    QObject::connect(m_c.upButton, &QPushButton::clicked, m_window, [this] { MoveSiteUp(); });
    QObject::connect(m_c.downButton, &QPushButton::clicked, m_window, [this] { MoveSiteDown(); });
    QObject::connect(
        m_c.enableAllButton, &QPushButton::clicked, m_window, [this] { SetAllEnabled(EnableMode::CheckAll); });
    QObject::connect(
        m_c.disableAllButton, &QPushButton::clicked, m_window, [this] { SetAllEnabled(EnableMode::UncheckAll); });
    QObject::connect(
        m_c.invertAllButton, &QPushButton::clicked, m_window, [this] { SetAllEnabled(EnableMode::Invert); });
    QObject::connect(m_c.stopSiteButton, &QPushButton::clicked, m_window, [this] { StopSelectedSite(); });
    QObject::connect(m_c.exportButton, &QPushButton::clicked, m_window, [this] { ExportSites(); });
    QObject::connect(m_c.importButton, &QPushButton::clicked, m_window, [this] { ImportSites(); });

    // Typing in a field of the panel: from the first key until the focus moves to another control. A window
    // that loses the focus (the user turns to another program) leaves the field as it is, half typed.
    const std::vector<QWidget*> groups = {m_c.siteGroup, m_c.backEndGroup, m_c.articleGroup, m_c.enhanceGroup};
    for (QLineEdit* edit : m_window->findChildren<QLineEdit*>()) {
        if (std::find(groups.begin(), groups.end(), edit->parentWidget()) == groups.end())
            continue;
        QObject::connect(edit, &QLineEdit::textEdited, m_window, [this, edit] { m_fieldInProgress = edit; });
    }
    QObject::connect(qApp, &QApplication::focusChanged, m_window, [this](QWidget*, QWidget* now) {
        if (now && now != m_fieldInProgress)
            m_fieldInProgress = nullptr;
    });
    for (QLineEdit* identity : {m_c.domain, m_c.user})
        QObject::connect(identity, &QLineEdit::textEdited, m_window, [this] { OnIdentityEdited(); });
}

int SiteListEditor::CommitPanel(bool modify, int index, bool silent)
{
    // What the panel shows stays as typed when it cannot be a site's setting: the user sees the value and why.
    if (const QString problem = PanelValueProblem(); !problem.isEmpty()) {
        if (!silent)
            ShowMessage(m_window, problem, Buttons::Ok, Icon::Warning);
        return -1;
    }
    sites::SiteConfig record = m_panel.ReadPanel();
    const int target = index < 0 ? m_c.siteList->currentRow() : index;
    // Only a read that succeeds replaces a site's tree: one that failed for a domain typed over this site
    // took its tree out of view, and the site keeps it.
    const bool keepStoredTree = modify && target >= 0 && target < SiteCount() && !m_panel.WithheldFrom().empty()
        && m_panel.WithheldFrom() == sites::SiteLabel(Record(target));
    if (keepStoredTree) {
        const sites::SiteConfig& stored = Record(target);
        record.categoryData = stored.categoryData;
        record.categoryIds = stored.categoryIds;
        record.categorySelected = stored.categorySelected;
    }
    const int written = CommitRecord(std::move(record), modify, index, silent);
    if (written != -1 && keepStoredTree)
        m_panel.ShowCategoriesOf(Record(target));
    if (written != -1) {
        ForgetEdits();
        // A new site is the panel as it stands: the panel now shows it, unchanged.
        if (!modify)
            m_panelFingerprint = m_panel.PanelFingerprint();
    }
    return written;
}

int SiteListEditor::CommitRecord(sites::SiteConfig record, bool modify, int index, bool silent)
{
    if (index < 0)
        index = m_c.siteList->currentRow();
    if (modify && index < 0) {
        if (!silent)
            ShowMessage(m_window, QStringLiteral("请先选定一个站点配置再修改！"));
        return -1;
    }
    const QString failure = MissingField(record);
    if (!failure.isEmpty()) {
        if (!silent)
            ShowMessage(m_window, failure);
        return -1;
    }

    if (!m_c.allowDuplicates->isChecked()) {
        const std::string label = sites::SiteLabel(record);
        const int duplicate = DuplicateOf(record, modify ? index : -1);
        if (duplicate >= 0) {
            if (silent)
                return -1;
            const QString question = QStringLiteral("网站列表中已存在相同的‘域名(用户名)’：") + ToQString(label)
                + QStringLiteral("\r\n\r\n请更改域名、用户名，或者点击‘确定’按钮定位相同项目");
            if (ShowMessage(m_window, question, Buttons::OkCancel) == Answer::Ok) {
                m_commitSuppressed = true;
                m_previousSite = duplicate;
                SelectLineAfterClick(duplicate);
                OnSiteSelected(false);
            }
            return -1;
        }
    }

    m_settingsDirty = true;
    if (!modify) {
        record.enabled = true;
        m_list.Append(record);
        const int row = m_c.siteList->AddLine(ToQString(sites::SiteLabel(record)), true);
        ShowKind(row);
        SelectLine(row);
        m_previousSite = row;
        RefreshListCaption();
    } else {
        record.enabled = m_c.siteList->IsChecked(index);
        const size_t at = static_cast<size_t>(index);
        m_list.lines[at] = {sites::SiteLabel(record), record.enabled};
        m_c.siteList->SetText(index, ToQString(m_list.lines[at].text));
        if (m_recordsInUse) {
            // A running worker reads this record: the new settings take its place once the run has ended.
            m_deferred[index] = std::move(record);
        } else {
            m_list.sites[at] = std::move(record);
        }
        ShowKind(index);
    }
    PublishLabels();
    return m_c.siteList->currentRow();
}

QString SiteListEditor::MissingField(const sites::SiteConfig& record)
{
    if (record.domain.empty())
        return QStringLiteral("域名不能为空！");
    if (record.user.empty())
        return QStringLiteral("用户不能为空！");
    if (record.password.empty())
        return QStringLiteral("密码不能为空！");
    return {};
}

int SiteListEditor::DuplicateOf(const sites::SiteConfig& record, int except) const
{
    const std::string label = sites::SiteLabel(record);
    for (int i = 0; i < static_cast<int>(m_list.Count()); ++i) {
        if (i != except && sites::SiteLabel(Record(i)) == label)
            return i;
    }
    return -1;
}

namespace {

// What is wrong with a typed domain: spaces inside it (NormaliseDomain would quietly join "my shop .com"), no
// host, or a port that is no port. The scheme and outer slashes are fine: they are taken off.
QString DomainProblem(const QString& typed)
{
    QString domain = typed.trimmed();
    for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("https://"), QStringLiteral("//")}) {
        if (domain.startsWith(scheme, Qt::CaseInsensitive))
            domain = domain.mid(scheme.size());
    }
    while (domain.startsWith(QLatin1Char('/')))
        domain.remove(0, 1);
    if (domain.isEmpty())
        return {}; // an empty domain has its own message
    const QString quoted = QStringLiteral("域名“") + typed.trimmed() + QStringLiteral("”不对：");
    for (const QChar c : domain) {
        if (c.isSpace())
            return quoted + QStringLiteral("中间不能有空格。");
    }
    const QString host = domain.section(QLatin1Char('/'), 0, 0);
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon == 0)
        return quoted + QStringLiteral("冒号前面缺少主机名。");
    if (colon > 0) {
        bool number = false;
        const int port = host.mid(colon + 1).toInt(&number);
        if (!number || port < 1 || port > 65535)
            return quoted + QStringLiteral("端口必须是 1 到 65535 之间的整数。");
    }
    return {};
}

} // namespace

QString SiteListEditor::PanelValueProblem() const
{
    if (QString domain = DomainProblem(m_c.domain->text()); !domain.isEmpty())
        return domain;
    // A range whose first bound is above the second is taken either way by the run, but it is not what the
    // user meant: the two boxes are named, and left as they are.
    const struct {
        const char16_t* name;
        QLineEdit* from;
        QLineEdit* to;
    } ranges[] = {
        {u"关键词个数", m_c.keywordsMin, m_c.keywordsMax},
        {u"商品ID个数", m_c.goodsMin, m_c.goodsMax},
        {u"摘要字数", m_c.descMin, m_c.descMax},
        {u"每篇间隔秒", m_c.intervalMin, m_c.intervalMax},
        {u"正文插入关键词次数", m_c.bodyInsertMin, m_c.bodyInsertMax},
        {u"尾部插入次数", m_c.tailInsertMin, m_c.tailInsertMax},
    };
    for (const auto& range : ranges) {
        if (!range.from->isEnabled() || !range.to->isEnabled())
            continue;
        const double from = config::ParseNumber(FromQString(range.from->text()));
        const double to = config::ParseNumber(FromQString(range.to->text()));
        if (from > to)
            return QString::fromUtf16(range.name) + QStringLiteral("的范围不对：") + range.from->text()
                + QStringLiteral(" 到 ") + range.to->text() + QStringLiteral("，前一个数不能大于后一个数。");
    }
    return {};
}

QString SiteListEditor::UncommittablePanel() const
{
    const int selected = m_c.siteList->currentRow();
    if (selected < 0 || m_panel.PanelFingerprint() == m_panelFingerprint)
        return {};
    if (QString problem = PanelValueProblem(); !problem.isEmpty())
        return problem;
    const sites::SiteConfig record = m_panel.ReadPanel();
    if (QString missing = MissingField(record); !missing.isEmpty())
        return missing;
    if (!m_c.allowDuplicates->isChecked() && DuplicateOf(record, selected) >= 0)
        return QStringLiteral("网站列表中已存在相同的‘域名(用户名)’：") + ToQString(sites::SiteLabel(record));
    return {};
}

void SiteListEditor::CommitPanelIfChanged(bool silent)
{
    const int selected = m_c.siteList->currentRow();
    if (selected < 0)
        return;
    const std::string fingerprint = m_panel.PanelFingerprint();
    if (fingerprint == m_panelFingerprint)
        return;
    if (CommitPanel(true, selected, silent) != -1)
        m_panelFingerprint = fingerprint;
}

bool SiteListEditor::PanelAtRest() const
{
    const int shown = m_previousSite;
    if (shown < 0 || shown >= SiteCount() || shown != m_c.siteList->currentRow() || m_fieldInProgress)
        return false;
    return sites::SiteLabel(m_panel.ReadPanel()) == sites::SiteLabel(Record(shown));
}

void SiteListEditor::OnIdentityEdited()
{
    const int shown = m_previousSite;
    if (shown < 0 || shown >= SiteCount() || shown != m_c.siteList->currentRow())
        return;
    const sites::SiteConfig& record = Record(shown);
    sites::SiteConfig panel = m_panel.ReadPanel();
    if (sites::SiteLabel(panel) == sites::SiteLabel(record)) {
        m_identityLeft = false; // typed back: the panel names its site again
        // A failed read meanwhile took this site's tree out of view: it is the site's own again.
        if (m_panel.WithheldFrom() == sites::SiteLabel(record))
            m_panel.ShowCategoriesOf(record);
        return;
    }
    if (m_identityLeft)
        return;
    m_identityLeft = true;
    // The tree, ticks, folder and options set for the site shown before the user began typing a new site
    // over it (the empty list's hint leads there: add, read the categories, tick, then the next site) stay
    // with that site. The new domain and user are never written into it here.
    panel.domain = record.domain;
    panel.user = record.user;
    CommitRecord(std::move(panel), true, shown, true);
}

void SiteListEditor::ForgetEdits()
{
    m_fieldInProgress = nullptr;
    m_identityLeft = false;
}

void SiteListEditor::OnSiteSelected(bool force)
{
    const int selected = m_c.siteList->currentRow();
    if (m_previousSite != -1 && !m_commitSuppressed && !force) {
        if (selected == m_previousSite) {
            CommitPanelIfChanged();
            return;
        }
        if (m_panel.PanelFingerprint() != m_panelFingerprint) {
            if (CommitPanel(true, m_previousSite, false) == -1) {
                SelectLineAfterClick(m_previousSite);
                return;
            }
        }
    }
    m_commitSuppressed = false;
    if (selected < 0) {
        m_panel.ApplyEnablingRules();
    } else {
        if (m_c.siteList->IsChecked(selected) && !m_c.siteList->IsGreyed(selected))
            m_c.stopSiteButton->setEnabled(true);
        m_panel.ShowSite(Record(selected));
    }
    if (!IsRunActive(m_c)) {
        if (selected >= 0 && ShiftHeld()) {
            const int from = std::min(m_lastClicked, selected);
            const int to = std::min(std::max(m_lastClicked, selected), m_c.siteList->count() - 1);
            for (int row = std::max(from, 0); row <= to; ++row) {
                m_c.siteList->SetChecked(row, true);
                PersistEnabled(row);
            }
        }
        m_lastClicked = selected;
    }
    m_previousSite = selected;
    m_panelFingerprint = m_panel.PanelFingerprint();
    ForgetEdits();
}

void SiteListEditor::RefreshListCaption()
{
    m_c.siteGroup->setTitle(QStringLiteral("EcShop网站列表(") + QString::number(m_c.siteList->count())
        + QStringLiteral(")  单击A站点，按住Shift键再单击B站点，可以A到B连续打勾"));
}

void SiteListEditor::ShowNewLines()
{
    m_c.siteList->setUpdatesEnabled(false);
    for (size_t i = static_cast<size_t>(m_c.siteList->count()); i < m_list.lines.size(); ++i)
        ShowKind(m_c.siteList->AddLine(ToQString(m_list.lines[i].text), m_list.lines[i].checked));
    m_c.siteList->setUpdatesEnabled(true);
    RefreshListCaption();
    PublishLabels();
}

void SiteListEditor::SelectLine(int row)
{
    const QSignalBlocker blocker(m_c.siteList);
    m_c.siteList->setCurrentRow(row);
    if (row < 0)
        m_c.siteList->clearSelection();
}

void SiteListEditor::SelectLineAfterClick(int row)
{
    SelectLine(row);
    // A mouse click selects its line after the selection handler has returned, so a handler that sends the
    // selection back would leave the clicked line highlighted while the panel shows another site. Once the
    // click is handled, the highlight follows the line the panel belongs to again.
    QTimer::singleShot(0, m_c.siteList, [this, row] {
        if (m_c.siteList->currentRow() != row)
            return;
        const QSignalBlocker blocker(m_c.siteList);
        m_c.siteList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    });
}

void SiteListEditor::ApplyDeferredCommits()
{
    for (auto& [index, record] : m_deferred) {
        if (index < static_cast<int>(m_list.Count()))
            m_list.sites[static_cast<size_t>(index)] = std::move(record);
    }
    m_deferred.clear();
}

const sites::SiteConfig& SiteListEditor::Record(int index) const
{
    if (auto deferred = m_deferred.find(index); deferred != m_deferred.end())
        return deferred->second;
    return m_list.sites[static_cast<size_t>(index)];
}

const sites::SiteList& SiteListEditor::ListForSaving()
{
    m_list.selectedLine = m_c.siteList->currentRow();
    if (m_deferred.empty())
        return m_list;
    m_saving.sites = m_list.sites;
    m_saving.lines = m_list.lines;
    m_saving.selectedLine = m_list.selectedLine;
    for (const auto& [index, record] : m_deferred) {
        if (index < static_cast<int>(m_saving.Count()))
            m_saving.sites[static_cast<size_t>(index)] = record;
    }
    return m_saving;
}

bool SiteListEditor::StoreCategoriesOf(
    int index, const std::string& label, const std::vector<ecshop::CategoryItem>& items)
{
    if (index < 0 || index >= SiteCount() || sites::SiteLabel(Record(index)) != label)
        return false;
    ChangeRecord(index, [&](sites::SiteConfig& site) { ecshop::StoreCategories(site, items); });
    return true;
}

void SiteListEditor::ChangeRecord(int index, const std::function<void(sites::SiteConfig&)>& change)
{
    if (index < 0 || index >= SiteCount())
        return;
    if (m_recordsInUse) {
        // A worker reads the record: the change waits with the other commits for the run's end.
        if (m_deferred.find(index) == m_deferred.end())
            m_deferred[index] = Record(index);
        change(m_deferred[index]);
    } else {
        change(m_list.sites[static_cast<size_t>(index)]);
    }
    ShowKind(index);
    m_settingsDirty = true;
}

void SiteListEditor::RememberPanel()
{
    m_panelFingerprint = m_panel.PanelFingerprint();
    ForgetEdits();
}

int SiteListEditor::SiteCount() const
{
    return static_cast<int>(m_list.Count());
}

void SiteListEditor::TitlesWrittenBack(int index, const std::string& titles)
{
    if (index < 0 || index >= static_cast<int>(m_list.Count()))
        return;
    if (auto deferred = m_deferred.find(index); deferred != m_deferred.end())
        deferred->second.customTitlesSource = titles;
    if (m_c.siteList->currentRow() == index)
        SetTag(m_c.customTitlesButton, ToQString(titles));
    m_settingsDirty = true;
}

void SiteListEditor::SetLineFromRecord(int index)
{
    const sites::SiteConfig& site = m_list.sites[static_cast<size_t>(index)];
    m_list.lines[static_cast<size_t>(index)] = {sites::SiteLabel(site), site.enabled};
    m_c.siteList->SetText(index, ToQString(m_list.lines[static_cast<size_t>(index)].text));
    m_c.siteList->SetChecked(index, site.enabled);
    ShowKind(index);
}

void SiteListEditor::ShowKind(int row)
{
    // Beside the label, which stays the site's name everywhere (the log, the records, the duplicate check).
    if (row >= 0 && row < SiteCount())
        m_c.siteList->SetBadge(row, ToQString(backend::KindCaption(backends::KindOf(Record(row)))));
}

void SiteListEditor::PublishLabels()
{
    std::vector<std::string> labels;
    labels.reserve(m_list.lines.size());
    for (const sites::SiteLine& line : m_list.lines)
        labels.push_back(line.text);
    m_labels.Set(std::move(labels));
}

bool SiteListEditor::ShiftHeld() const
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace kc::gui
