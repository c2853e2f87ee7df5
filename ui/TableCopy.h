#pragma once

#include <QString>

class QTableView;

namespace ui {

// The selected rows of a table in its order, as spreadsheets take a table: a line of the
// column headings, then a line per row, the shown columns split by tabs, every line (the last
// too) ending in CR LF. Hidden columns and rows are left out; empty when no row is selected.
QString SelectedRowsAsTable(const QTableView& view);

}  // namespace ui
