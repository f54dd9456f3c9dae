// What the tool windows share: the named-control builders, and finding a tool window already open.
#pragma once

#include "gui/common/named_widgets.h"

#include <QString>
#include <QWidget>

namespace kc::gui::tool_widgets {

using namespace named_widgets;

// The tool window of type W that owner already has open, or null.
template <class W> W* OpenToolWindow(QWidget* owner)
{
    return owner ? owner->findChild<W*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace kc::gui::tool_widgets
