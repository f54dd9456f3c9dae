// What the batch tool window's files share: reading its number boxes and letting window events run.
#pragma once

class QLineEdit;

namespace kc::gui::batch_tool {

// The leading integer of a box's text (0 when it has none).
int IntegerOf(const QLineEdit* edit);
// Handles the window events waiting now.
void PumpWindowEvents();

} // namespace kc::gui::batch_tool
