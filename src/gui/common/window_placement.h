// Where a secondary window opens beside its main window, so that it never hides the controls the user
// needs next.
#pragma once

#include <QRect>

namespace kc::gui {

// The frame rectangle for a window of frame size size beside anchor (the main window's frame) within
// available (the screen's work area). To the right, left, below or above when it fits there whole; else
// inside the screen at the candidate spot (screen corners and the beside positions pushed into the screen)
// that covers nothing of keepClear and least of anchor, or else least of keepClear. A window larger than
// the screen is shrunk to it, so no edge is ever off-screen.
QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& available, const QRect& keepClear);

} // namespace kc::gui
