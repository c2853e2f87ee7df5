#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/NameSearch.h"

// The hits of a name search as a table: code (shown 100-8321), prefecture, city and entry.
// Rows are turned into text only when they are shown, so a broad query scrolls as easily as
// a narrow one.
class OfficeHitModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit OfficeHitModel(QObject* parent = nullptr);

    void SetHits(std::shared_ptr<const OfficeIndex> index, std::vector<uint32_t> hits);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    OfficeFields Office(int row) const;
    // 〒100-8321, then prefecture, city, town and block, then the name: one line each.
    static QString AddressBlock(const OfficeFields& office);
    static QString ShownCode(const AnsiString& code);

  private:
    QStringList RowTexts(int row) const;

    std::shared_ptr<const OfficeIndex> index_;
    std::vector<uint32_t> hits_;
    mutable QHash<int, QStringList> shown_;  // rows already turned into text
};
