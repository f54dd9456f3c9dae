// Where a secondary window opens beside its main window, so that it never hides the controls the user
// needs next, and how a tool window belongs to the window that owns it.
#pragma once

#include <QRect>

class QWidget;
#include <Qt>

namespace kc::gui {

// The frame rectangle for a window of frame size size beside anchor (the main window's frame) within
// available (the screen's work area). To the right, left, below or above when it fits there whole; else
// inside the screen at the candidate spot (screen corners and the beside positions pushed into the screen)
// that covers nothing of keepClear and least of anchor, or else least of keepClear. A window larger than
// the screen is shrunk to it, so no edge is ever off-screen.
QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& available, const QRect& keepClear);

// Moves and sizes window (before or after its first show) to the spot PlaceBeside gives beside owner's frame on
// owner's screen, keeping keepClear (global coordinates) uncovered where it can.
void PlaceBesideOwner(QWidget* window, QWidget* owner, const QRect& keepClear);

// The flags of a tool window owned by another window: a window of its own that the desktop keeps above its
// owner. A plain Qt::Window with a parent is not marked as belonging to it on X11 (no WM_TRANSIENT_FOR), so a
// click on the owner covers it.
inline Qt::WindowFlags OwnedToolWindow()
{
    return Qt::Tool;
}

} // namespace kc::gui
