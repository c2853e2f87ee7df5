/*
 * Presents search hits, which may be areas as well as offices, as a sortable table. hits_ holds
 * place numbers in row order, and index_ tells the kind of each and gives its fields. SetHits()
 * and sort() clear the cached row texts and let ApplySort() rebuild the order inside a model
 * reset; it sorts by OrderKey(), which builds on SortKey(). Display takes a separate path, from
 * data() through RowTexts() into the cache. Office fields arrive in Shift-JIS and area fields in
 * UTF-8, so each path converts one of the two.
 */
#include "ui/PlaceHitModel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "data/search/PlaceOrder.h"
#include "platform/CodePage.h"
#include "ui/AnsiQString.h"

namespace {

// Rows kept as text; far more than a window shows, few enough to cost nothing.
constexpr qsizetype kShownRowsKept = 4096;

// A column's text of an office, in Shift-JIS.
AnsiString ColumnText(const OfficeFields& office, int column) {
    switch (column) {
        case PlaceHitModel::kKind:
            return platform::Utf8ToCp932(PlaceIndex::kOfficeKind);
        case PlaceHitModel::kCode:
            return office.code;
        case PlaceHitModel::kPrefecture:
            return office.prefecture;
        case PlaceHitModel::kCity:
            return office.city;
        case PlaceHitModel::kTownBlock:
            return office.townBlock;
        case PlaceHitModel::kName:
            return office.name;
        default:
            return office.reading;
    }
}

}  // namespace

PlaceHitModel::PlaceHitModel(QObject* parent) : QAbstractTableModel(parent) {}

void PlaceHitModel::SetHits(std::shared_ptr<const PlaceIndex> index, std::vector<uint32_t> hits,
                            std::optional<uint32_t> first) {
    beginResetModel();
    // The readings were built from the old index, so they go with it. The comparison has to come
    // before the move below; new hits from the same index keep the readings.
    if (index != index_) readings_.reset();
    index_ = std::move(index);
    hits_ = std::move(hits);
    first_ = first;
    shown_.clear();
    ApplySort();
    endResetModel();
}

void PlaceHitModel::Clear() {
    // Dropping the index also drops the readings and the leading hit, while the chosen sort column
    // stays for the next hits.
    SetHits(nullptr, {});
}

void PlaceHitModel::sort(int column, Qt::SortOrder order) {
    // A full reset makes views discard their selection and persistent indexes, which would
    // otherwise point at rows that now hold other places.
    beginResetModel();
    sortColumn_ = column < kColumnCount ? column : -1;
    sortOrder_ = order;
    shown_.clear();
    ApplySort();
    endResetModel();
}

AnsiString PlaceHitModel::SortKey(uint32_t place, int column) const {
    // Both kinds give their key in Shift-JIS, so that areas and offices can be compared with each
    // other in one column.
    if (index_->KindOf(place) == PlaceIndex::Kind::office) {
        return ColumnText(index_->OfficeAt(place), column);
    }
    const PlaceIndex::Place area = index_->At(place);
    switch (column) {
        case kKind:
            return platform::Utf8ToCp932(PlaceIndex::kAreaKind);
        case kCode:
            return area.code;
        case kPrefecture:
            return platform::Utf8ToCp932(area.prefecture);
        case kCity:
            return platform::Utf8ToCp932(area.city);
        case kTownBlock:
            return platform::Utf8ToCp932(area.place);
        case kName:
            // An area has no name, so sorting by name ascending puts areas ahead of the named
            // offices.
            return {};
        default:
            return platform::Utf8ToCp932(area.reading);
    }
}

std::string PlaceHitModel::OrderKey(uint32_t place, int column) const {
    std::string key = SortKey(place, column);
    if (column == kPrefecture) {
        // Local government code order; a name that is no prefecture after all of them.
        const int number = placeorder::PrefectureNumber(platform::Cp932ToUtf8(key));
        // The number goes in front as a single byte: a prefecture numbered 13 sorts before one
        // numbered 20, and an unknown name, numbered 0, is given 99. The text behind it decides
        // only between equal numbers.
        return std::string(1, static_cast<char>(number == 0 ? 99 : number)) + key;
    }
    if (column == kCity || column == kTownBlock) {
        // Built on first use, so a search that is not sorted by city or town does not pay for it.
        if (!readings_) readings_ = std::make_unique<placeorder::Readings>(*index_);
        // The leading byte, 0 with a reading and 1 without, keeps readings and plain texts from
        // being compared with each other. The zero after the reading ends it below any other byte,
        // so a reading sorts before a longer one that begins with it, and the text counts only
        // between equal readings.
        const std::string reading =
            column == kCity ? readings_->CityKey(place) : readings_->TownKey(place);
        // Places with a reading by it, then those without by their text.
        return reading.empty() ? '\x01' + key : '\0' + reading + '\0' + key;
    }
    return key;
}

void PlaceHitModel::ApplySort() {
    // Without an index there is nothing to look places up in, so the hits stay as they are.
    if (!index_) return;
    // With areas, places are in code order; offices alone keep the list's order.
    if (index_->HasAreas()) {
        // This first order is what the stable sort below falls back on for equal keys, so it is
        // restored on every call, which also undoes an earlier move of the leading hit.
        std::sort(hits_.begin(), hits_.end());
    } else {
        std::sort(hits_.begin(), hits_.end(), [this](uint32_t a, uint32_t b) {
            return index_->ListIndex(a) < index_->ListIndex(b);
        });
    }
    if (sortColumn_ < 0) {
        if (first_) {
            const auto at = std::find(hits_.begin(), hits_.end(), *first_);
            // Moves the leading hit to the top and the ones before it down by one: 3, 5, 9 led by
            // 9 becomes 9, 3, 5. If it is not among the hits, the order stays. A sorted column
            // ignores it, but it is kept for when sorting is taken off.
            if (at != hits_.end()) std::rotate(hits_.begin(), at, at + 1);
        }
        return;
    }
    std::vector<std::pair<std::string, uint32_t>> keyed;
    keyed.reserve(hits_.size());
    // Keys are made once for each hit, since building one may involve conversions and a lookup of
    // readings.
    for (const uint32_t place : hits_) keyed.emplace_back(OrderKey(place, sortColumn_), place);
    // std::string compares its bytes unsigned: Shift-JIS order, and the readings' kana order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) hits_[i] = keyed[i].second;
    // The whole list is turned round, so places with equal keys also appear in reverse.
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(hits_.begin(), hits_.end());
}

int PlaceHitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int PlaceHitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

bool PlaceHitModel::IsArea(int row) const {
    // Like Office() and RowAddressBlock(), this needs an index; a row outside the hits throws
    // std::out_of_range.
    return index_->KindOf(hits_.at(static_cast<size_t>(row))) == PlaceIndex::Kind::area;
}

OfficeFields PlaceHitModel::Office(int row) const {
    // Meant for rows where IsArea() is false; RowAddressBlock() and RowTexts() check that before
    // calling it.
    return index_->OfficeAt(hits_.at(static_cast<size_t>(row)));
}

QString PlaceHitModel::RowAddressBlock(int row) const {
    if (!IsArea(row)) return AddressBlock(Office(row));
    return QString::fromStdString(index_->AddressBlock(hits_.at(static_cast<size_t>(row))));
}

QString PlaceHitModel::ShownCode(const AnsiString& code) {
    const QString text = QString::fromStdString(code);
    // Only a code of seven characters gets the hyphen, 1008321 becoming 100-8321.
    return text.size() == 7 ? text.left(3) + QLatin1Char('-') + text.mid(3) : text;
}

QString PlaceHitModel::AddressBlock(const OfficeFields& office) {
    return QStringLiteral("〒") + ShownCode(office.code) + QLatin1Char('\n') +
           FromAnsi(office.prefecture + office.city + office.townBlock) + QLatin1Char('\n') +
           FromAnsi(office.name);
}

QStringList PlaceHitModel::RowTexts(int row) const {
    // A hit in the cache must belong to the present order, which is why SetHits() and sort() empty
    // it.
    if (const auto found = shown_.constFind(row); found != shown_.constEnd()) return *found;
    if (IsArea(row)) {
        const PlaceIndex::Place area = index_->At(hits_.at(static_cast<size_t>(row)));
        QStringList texts{QString::fromUtf8(PlaceIndex::kAreaKind.data(),
                                            static_cast<qsizetype>(PlaceIndex::kAreaKind.size())),
                          ShownCode(area.code)};
        // These are UTF-8 already, unlike an office's fields, so they skip the Shift-JIS
        // conversion.
        for (const std::string* text : {&area.prefecture, &area.city, &area.place}) {
            texts << QString::fromStdString(*text);
        }
        // The empty text holds the place of the name column. Without it the reading would move
        // into that column, since data() picks a text by its column number.
        texts << QString() << QString::fromStdString(area.reading);
        if (shown_.size() >= kShownRowsKept) shown_.clear();
        shown_.insert(row, texts);
        return texts;
    }
    const OfficeFields office = Office(row);
    // One conversion for the row: a list line never holds a line break.
    QStringList texts{QString::fromUtf8(PlaceIndex::kOfficeKind.data(),
                                        static_cast<qsizetype>(PlaceIndex::kOfficeKind.size())),
                      ShownCode(office.code)};
    // Together with the kind and the code this makes seven texts in the order of the Column
    // values.
    texts += FromAnsi(office.prefecture + '\n' + office.city + '\n' + office.townBlock + '\n' +
                      office.name + '\n' + office.reading)
                 .split('\n');
    // Checked before inserting, so the cache holds at most 4096 rows; a dropped row is converted
    // again when it is next shown.
    if (shown_.size() >= kShownRowsKept) shown_.clear();
    shown_.insert(row, texts);
    return texts;
}

QVariant PlaceHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    // value() gives an empty string if a row has fewer texts than columns, where indexing would be
    // out of range.
    return RowTexts(index.row()).value(index.column());
}

QVariant PlaceHitModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A column clicked first sorts ascending, whatever the last one showed.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole) {
        return static_cast<int>(Qt::AscendingOrder);
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case kKind:
            return QStringLiteral("種別");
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
