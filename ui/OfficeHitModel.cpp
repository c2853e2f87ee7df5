/*
 * Presents a list of office numbers as a sortable table. hits_ holds the numbers in row order and
 * index_ turns a number into its fields, so sorting only rearranges numbers. SetHits() and sort()
 * both empty the text cache and run ApplySort() inside a model reset. Views then call data(),
 * which converts a row through RowTexts() and keeps the result in shown_.
 */
#include "ui/OfficeHitModel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "ui/AnsiQString.h"

namespace {

// Rows kept as text; far more than a window shows, few enough to cost nothing.
constexpr qsizetype kShownRowsKept = 4096;

// A column's text of an office, in Shift-JIS.
AnsiString ColumnText(const OfficeFields& office, int column) {
    switch (column) {
        case OfficeHitModel::kCode:
            return office.code;
        case OfficeHitModel::kPrefecture:
            return office.prefecture;
        case OfficeHitModel::kCity:
            return office.city;
        case OfficeHitModel::kTownBlock:
            return office.townBlock;
        case OfficeHitModel::kName:
            return office.name;
        default:
            return office.reading;
    }
}

}  // namespace

OfficeHitModel::OfficeHitModel(QObject* parent) : QAbstractTableModel(parent) {}

void OfficeHitModel::SetHits(std::shared_ptr<const OfficeIndex> index, std::vector<uint32_t> hits) {
    beginResetModel();
    index_ = std::move(index);
    hits_ = std::move(hits);
    // The cache is keyed by row number, so its entries would show the wrong office once the rows
    // change.
    shown_.clear();
    ApplySort();
    endResetModel();
}

void OfficeHitModel::Clear() {
    // The sort column and order are left alone, so they apply again to the next hits.
    SetHits(nullptr, {});
}

void OfficeHitModel::sort(int column, Qt::SortOrder order) {
    beginResetModel();
    // A column past the end counts as no sorting, like a negative one.
    sortColumn_ = column < kColumnCount ? column : -1;
    sortOrder_ = order;
    shown_.clear();
    ApplySort();
    endResetModel();
}

// Starts from the list's order each time, so the result does not depend on the previous sort.
// Without a column or an index it stops there, and the sort order has no effect.
void OfficeHitModel::ApplySort() {
    // Hits come in the list's order, which is the office's place in it.
    std::sort(hits_.begin(), hits_.end());
    if (sortColumn_ < 0 || !index_) return;
    std::vector<std::pair<AnsiString, uint32_t>> keyed;
    keyed.reserve(hits_.size());
    for (const uint32_t office : hits_) {
        // Each key is fetched once here rather than at every comparison.
        keyed.emplace_back(ColumnText(index_->At(office), sortColumn_), office);
    }
    // std::string compares its bytes unsigned, which is Shift-JIS order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) hits_[i] = keyed[i].second;
    // Reversing the whole list also reverses equal texts: offices 1, 2, 3 with keys B, A, A give
    // 2, 3, 1 ascending and 1, 3, 2 descending.
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(hits_.begin(), hits_.end());
}

int OfficeHitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int OfficeHitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

OfficeFields OfficeHitModel::Office(int row) const {
    // Needs an index to be set; a row outside the hits makes at() throw std::out_of_range.
    return index_->At(hits_.at(static_cast<size_t>(row)));
}

QString OfficeHitModel::ShownCode(const AnsiString& code) {
    const QString text = QString::fromStdString(code);
    // 1008321 becomes 100-8321; a code of another length is shown as it stands.
    return text.size() == 7 ? text.left(3) + QLatin1Char('-') + text.mid(3) : text;
}

QString OfficeHitModel::AddressBlock(const OfficeFields& office) {
    return QStringLiteral("〒") + ShownCode(office.code) + QLatin1Char('\n') +
           FromAnsi(office.prefecture + office.city + office.townBlock) + QLatin1Char('\n') +
           FromAnsi(office.name);
}

QStringList OfficeHitModel::RowTexts(int row) const {
    if (const auto found = shown_.constFind(row); found != shown_.constEnd()) return *found;
    const OfficeFields office = Office(row);
    // One conversion for the row: a list line never holds a line break.
    QStringList texts{ShownCode(office.code)};
    // The order of the fields must match the column numbers, because data() picks a text by its
    // column. The code is already in front, so these five follow it.
    texts += FromAnsi(office.prefecture + '\n' + office.city + '\n' + office.townBlock + '\n' +
                      office.name + '\n' + office.reading)
                 .split('\n');
    // The cache is emptied whole before it would pass its limit; a dropped row is simply converted
    // again when next shown.
    if (shown_.size() >= kShownRowsKept) shown_.clear();
    shown_.insert(row, texts);
    return texts;
}

QVariant OfficeHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    // The tooltip and the accessible text repeat the cell's full text, which helps where a narrow
    // column cuts it off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    return RowTexts(index.row()).value(index.column());
}

QVariant OfficeHitModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A column clicked first sorts ascending, whatever the last one showed.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole) {
        return static_cast<int>(Qt::AscendingOrder);
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case kCode:
            return QStringLiteral("郵便番号");
        case kPrefecture:
            return QStringLiteral("都道府県");
        case kCity:
            return QStringLiteral("市区町村");
        case kTownBlock:
            return QStringLiteral("町域・番地");
        case kName:
            return QStringLiteral("事業所名");
        case kReading:
            return QStringLiteral("読み");
        default:
            return {};
    }
}
