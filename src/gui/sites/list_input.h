// The list buttons of the panel: each keeps a list setting in its tag and edits it in the list editor. A
// list of file paths can be shared by every site or spread over the sites, one path each.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace kc::gui {

struct MainControls;
class SiteListEditor;

// Wires the seven list buttons.
void ConnectListButtons(MainControls& controls, SiteListEditor& sites, QWidget* owner);

// The hint the list editor shows for a list button: what a line is, and that a .txt file named instead is read
// whether it is saved in UTF-8 or GBK.
QString ListEditorHint(const MainControls& controls, const QPushButton* button);

// The click of one list button (tail-block mode edits the article path list instead).
void EditListButton(MainControls& controls, QPushButton* button, SiteListEditor& sites, QWidget* owner);

} // namespace kc::gui
