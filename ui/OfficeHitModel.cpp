#include "ui/OfficeHitModel.h"

#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "ui/AnsiQString.h"

namespace {

constexpr int kColumns = 4;
// Rows kept as text; far more than a window shows, few enough to cost nothing.
constexpr qsizetype kShownRowsKept = 4096;

}  // namespace

OfficeHitModel::OfficeHitModel(QObject* parent) : QAbstractTableModel(parent) {}

void OfficeHitModel::SetHits(std::shared_ptr<const OfficeIndex> index, std::vector<uint32_t> hits) {
    beginResetModel();
    index_ = std::move(index);
    hits_ = std::move(hits);
    shown_.clear();
    endResetModel();
}

void OfficeHitModel::Clear() {
    SetHits(nullptr, {});
}

int OfficeHitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int OfficeHitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

OfficeFields OfficeHitModel::Office(int row) const {
    return index_->At(hits_.at(static_cast<size_t>(row)));
}

QString OfficeHitModel::ShownCode(const AnsiString& code) {
    const QString text = QString::fromStdString(code);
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
    const QStringList texts =
        FromAnsi(office.prefecture + '\n' + office.city + '\n' + office.Entry()).split('\n');
    QStringList row4{ShownCode(office.code)};
    row4 += texts;
    if (shown_.size() >= kShownRowsKept) shown_.clear();
    shown_.insert(row, row4);
    return row4;
}

QVariant OfficeHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    return RowTexts(index.row()).value(index.column());
}

QVariant OfficeHitModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case 0:
            return QStringLiteral("郵便番号");
        case 1:
            return QStringLiteral("都道府県");
        case 2:
            return QStringLiteral("市区町村");
        case 3:
            return QStringLiteral("町域以下および事業所");
        default:
            return {};
    }
}
