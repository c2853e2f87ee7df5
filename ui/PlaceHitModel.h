#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/search/NameSearch.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceOrder.h"

// The hits of a search as a table: kind (地域 or 事業所), code (shown 100-8321), prefecture,
// city, town and block, name and the reading (an office's name's, an area's town's). Rows are
// turned into text only when they are shown, so a broad query scrolls as easily as a narrow one.
// Hits keep their order (code order with areas; the office list's order without them) until a
// column is sorted; a sort stays for the next hits.
class PlaceHitModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kKind, kCode, kPrefecture, kCity, kTownBlock, kName, kReading, kColumnCount };

    explicit PlaceHitModel(QObject* parent = nullptr);

    // `first`, one of the hits (the area an address query reads as), leads the list's order.
    void SetHits(std::shared_ptr<const PlaceIndex> index, std::vector<uint32_t> hits,
                 std::optional<uint32_t> first = std::nullopt);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // By a column's text in Shift-JIS order (kana in the order of the syllabary, the common
    // kanji by their reading), equal texts in the list's order; prefectures in the order of
    // their local government codes, cities and towns by their readings where the area list
    // gives them (those without after). A column below 0 puts the list's order back.
    // Descending is the ascending order reversed.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool IsArea(int row) const;
    // The office of an office's row.
    OfficeFields Office(int row) const;
    // The address block of a row: an office's as below, an area's as PlaceIndex gives it.
    QString RowAddressBlock(int row) const;
    // The texts of a row as the table shows them.
    QStringList RowTexts(int row) const;
    // 〒100-8321, then prefecture, city, town and block, then the name: one line each.
    static QString AddressBlock(const OfficeFields& office);
    static QString ShownCode(const AnsiString& code);

  private:
    void ApplySort();
    // A column's text of a hit, in Shift-JIS, for sorting.
    AnsiString SortKey(uint32_t place, int column) const;
    // What a column sorts a hit by.
    std::string OrderKey(uint32_t place, int column) const;

    std::shared_ptr<const PlaceIndex> index_;
    std::vector<uint32_t> hits_;
    std::optional<uint32_t> first_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    mutable QHash<int, QStringList> shown_;  // rows already turned into text
    // The readings of the index's cities and towns, made when first sorted by one.
    mutable std::unique_ptr<placeorder::Readings> readings_;
};
