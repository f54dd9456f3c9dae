// The messages the main window's log list shows, for tests that run something from the window.
#pragma once

#include "gui_test_support.h"

#include "gui/log/log_window.h"
#include "gui/main/main_window.h"

#include <QStringList>
#include <QTreeWidget>

namespace kc::test {

// The message column of every row of the log window's list, after the pending rows are flushed.
inline QStringList LogMessages(gui::MainWindow& window)
{
    window.LogView()->FlushRows();
    auto* list = Find<QTreeWidget>(window.LogView(), u"列表框");
    QStringList messages;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        messages << list->topLevelItem(row)->text(2);
    return messages;
}

} // namespace kc::test
