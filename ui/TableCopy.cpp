/*
 * Turns a table view's selection into tab-separated text: it gathers the visible selected rows and
 * the visible columns, then builds the heading and the rows with one shared line builder.
 */
#include "ui/TableCopy.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTableView>
#include <algorithm>

namespace ui {

QString SelectedRowsAsTable(const QTableView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr || view.selectionModel() == nullptr) return {};
    QList<int> rows;
    // selectedRows gives rows selected across their whole width, so a few single cells copy
    // nothing.
    for (const QModelIndex& row : view.selectionModel()->selectedRows()) {
        if (!view.isRowHidden(row.row())) rows << row.row();
    }
    if (rows.isEmpty()) return {};
    // A selection need not come in table order: rows picked as 7, 2 are written 2, 7.
    std::sort(rows.begin(), rows.end());
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!view.isColumnHidden(c)) columns << c;
    }
    const auto line = [&columns](const auto& text) {
        QStringList cells;
        for (const int c : columns) cells << text(c);
        // No shown text holds a tab or a line break.
        return cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    };
    QString table =
        line([model](int c) { return model->headerData(c, Qt::Horizontal).toString(); });
    for (const int row : rows) {
        table += line([model, row](int c) { return model->index(row, c).data().toString(); });
    }
    return table;
}

}  // namespace ui
