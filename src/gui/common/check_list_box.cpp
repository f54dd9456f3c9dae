// Check marks, values and greying on QListWidget items; user check changes become one signal.
#include "gui/common/check_list_box.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kc::gui {
namespace {

// Each line's qint64 value is kept in the item itself, so it moves with the line.
constexpr int kValueRole = Qt::UserRole;
// Greying only stores this flag and changes the text colour; the line keeps its flags and stays
// checkable.
constexpr int kGreyedRole = Qt::UserRole + 1;
// The check mark last seen, so that a change of text or colour is not taken for a change of the mark.
constexpr int kSeenCheckRole = Qt::UserRole + 2;
constexpr int kBadgeRole = Qt::UserRole + 3;

// A line's badge is drawn where an icon goes, before its text, so it shows however far the text runs: a small
// rounded tag with the word in it.
class BadgeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base fills the option first, so a line without a badge keeps its normal decoration.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString badge = index.data(kBadgeRole).toString();
        if (badge.isEmpty())
            return;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = QIcon(Tag(badge, option->font, option->palette));
        // The decoration size is the tag's own pixmap size, so the tag is drawn unscaled.
        option->decorationSize = option->icon.availableSizes().value(0);
    }

private:
    static QPixmap Tag(const QString& text, QFont font, const QPalette& palette)
    {
        // The tag's font is three quarters of the line's, never under 6 points: 9 gives 6.75, 7
        // gives 6.
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.75));
        const QFontMetrics metrics(font);
        // Wide enough for the longest word it is given, so that every line's text starts in one column.
        const int width
            = std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(QStringLiteral("WordPress"))) + 8;
        QPixmap tag(width, metrics.height() + 2);
        tag.fill(Qt::transparent);
        QPainter painter(&tag);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette.color(QPalette::Mid));
        painter.setBrush(palette.color(QPalette::AlternateBase));
        // The half-pixel inset keeps the antialiased one-pixel outline inside the pixmap.
        painter.drawRoundedRect(QRectF(tag.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(tag.rect(), Qt::AlignCenter, text);
        return tag;
    }
};

} // namespace

CheckListBox::CheckListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new BadgeDelegate(this));
    // itemChanged also fires for text, colour and data changes; only a check state that differs
    // from kSeenCheckRole counts as a change.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const bool checked = item->checkState() == Qt::Checked;
        if (item->data(kSeenCheckRole).toBool() == checked)
            return;
        // Writing kSeenCheckRole fires itemChanged again; the outer silent state is saved and
        // restored, so a change made while silent only updates the seen mark and emits nothing.
        const bool silent = m_silent;
        m_silent = true;
        item->setData(kSeenCheckRole, checked);
        m_silent = silent;
        if (!silent)
            emit checkChanged(row(item));
    });
}

int CheckListBox::AddLine(const QString& text, bool checked, qint64 value)
{
    // Silence and the seen mark set before addItem keep a new line from emitting checkChanged.
    m_silent = true;
    auto* line = new QListWidgetItem(text);
    line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    line->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    line->setData(kSeenCheckRole, checked);
    line->setData(kValueRole, value);
    addItem(line);
    m_silent = false;
    // addItem appends, so the new line's row is the last one.
    return count() - 1;
}

bool CheckListBox::IsChecked(int row) const
{
    const QListWidgetItem* line = item(row);
    // A row out of range has no item and reads as unchecked.
    return line && line->checkState() == Qt::Checked;
}

void CheckListBox::SetChecked(int row, bool checked)
{
    QListWidgetItem* line = item(row);
    if (!line)
        return;
    m_silent = true;
    // Setting the seen mark together with the state means a change made in code emits no
    // checkChanged.
    line->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    line->setData(kSeenCheckRole, checked);
    m_silent = false;
}

void CheckListBox::SetText(int row, const QString& text)
{
    QListWidgetItem* line = item(row);
    if (!line)
        return;
    m_silent = true;
    line->setText(text);
    m_silent = false;
}

qint64 CheckListBox::Value(int row) const
{
    const QListWidgetItem* line = item(row);
    // A missing row reads as 0, the same as a stored 0.
    return line ? line->data(kValueRole).toLongLong() : 0;
}

void CheckListBox::SetValue(int row, qint64 value)
{
    if (QListWidgetItem* line = item(row)) {
        m_silent = true;
        line->setData(kValueRole, value);
        m_silent = false;
    }
}

bool CheckListBox::IsGreyed(int row) const
{
    const QListWidgetItem* line = item(row);
    return line && line->data(kGreyedRole).toBool();
}

void CheckListBox::SetGreyed(int row, bool greyed)
{
    QListWidgetItem* line = item(row);
    // An unchanged flag returns early, so no itemChanged or repaint is caused.
    if (!line || line->data(kGreyedRole).toBool() == greyed)
        return;
    m_silent = true;
    line->setData(kGreyedRole, greyed);
    if (greyed)
        line->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    else
        line->setData(Qt::ForegroundRole, QVariant());
    m_silent = false;
}

QString CheckListBox::Badge(int row) const
{
    const QListWidgetItem* line = item(row);
    return line ? line->data(kBadgeRole).toString() : QString();
}

void CheckListBox::SetBadge(int row, const QString& badge)
{
    QListWidgetItem* line = item(row);
    if (!line || line->data(kBadgeRole).toString() == badge)
        return;
    m_silent = true;
    line->setData(kBadgeRole, badge);
    m_silent = false;
}

void CheckListBox::SetEmptyHint(const QString& hint)
{
    m_emptyHint = hint;
    // The viewport is repainted so the new hint shows at once.
    viewport()->update();
}

void CheckListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    // The hint is drawn only over an empty list and only when one is set.
    if (count() > 0 || m_emptyHint.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // The hint is inset by half a line height on every side: a font 16 pixels high gives an
    // 8-pixel margin.
    const int margin = fontMetrics().height() / 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_emptyHint);
}

} // namespace kc::gui
