// Candidate spots tried in order of preference; the first that fits whole beside the anchor wins.
#include "gui/common/window_placement.h"

#include <QPoint>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <array>
#include <limits>

namespace kc::gui {
namespace {

long long CoveredArea(const QRect& a, const QRect& b)
{
    const QRect overlap = a.intersected(b);
    return overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
}

// The same rectangle moved the least distance into available (which is at least as large).
QRect PushInside(QRect rect, const QRect& available)
{
    rect.moveLeft(std::clamp(rect.left(), available.left(), available.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), available.top(), available.bottom() - rect.height() + 1));
    return rect;
}

} // namespace

QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& available, const QRect& keepClear)
{
    size = size.boundedTo(available.size());
    const std::array<QRect, 4> beside = {
        QRect(QPoint(anchor.right() + 1, anchor.top()), size),
        QRect(QPoint(anchor.left() - size.width(), anchor.top()), size),
        QRect(QPoint(anchor.left(), anchor.bottom() + 1), size),
        QRect(QPoint(anchor.left(), anchor.top() - size.height()), size),
    };
    for (const QRect& spot : beside) {
        if (available.contains(spot))
            return spot;
    }
    std::array<QRect, 8> candidates = {
        PushInside(beside[0], available),
        PushInside(beside[1], available),
        PushInside(beside[2], available),
        PushInside(beside[3], available),
        QRect(available.topLeft(), size),
        PushInside(QRect(QPoint(available.right() - size.width() + 1, available.top()), size), available),
        PushInside(QRect(QPoint(available.left(), available.bottom() - size.height() + 1), size), available),
        PushInside(QRect(available.bottomRight() - QPoint(size.width() - 1, size.height() - 1), size), available),
    };
    const QRect* best = &candidates.front();
    long long bestClear = std::numeric_limits<long long>::max();
    long long bestAnchor = std::numeric_limits<long long>::max();
    for (const QRect& spot : candidates) {
        const long long clear = CoveredArea(spot, keepClear);
        const long long onAnchor = CoveredArea(spot, anchor);
        if (clear < bestClear || (clear == bestClear && onAnchor < bestAnchor)) {
            best = &spot;
            bestClear = clear;
            bestAnchor = onAnchor;
        }
    }
    return *best;
}

void PlaceBesideOwner(QWidget* window, QWidget* owner, const QRect& keepClear)
{
    const QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen || !window)
        return;
    // A window's frame is not known before its first show; it matches the owner's. Before the window manager
    // has framed the owner too, a title bar's height is allowed for, so that the lower edge never ends up below
    // the screen.
    const QRect inner = owner->geometry();
    const QRect outer = owner->frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
    if (frame.isNull()) {
        const int titleBar
            = std::max(owner->style()->pixelMetric(QStyle::PM_TitleBarHeight), owner->fontMetrics().height() + 12);
        frame = QMargins(4, titleBar, 4, 4);
    }
    const QSize client = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    const QSize frameSize = client.expandedTo(window->minimumSizeHint()).grownBy(frame);
    const QRect spot = PlaceBeside(outer, frameSize, screen->availableGeometry(), keepClear);
    window->resize(spot.size().shrunkBy(frame));
    window->move(spot.topLeft());
}

} // namespace kc::gui
