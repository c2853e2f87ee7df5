#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/address/AddressCsv.h"
#include "data/address/AddressListFile.h"

class PlaceIndex;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TForm1;

// The window 住所録の郵便番号を確かめる: the user picks an address list and sees its first rows,
// picks its columns by their header or number and where to save, and runs the check with a
// progress bar that can stop it (a stop saves nothing). At the end the counts show, with the
// rows that are not 一致 or 付与, which can be narrowed to one verdict; a double-click opens the
// search window on a row's address. It places addresses with the main window's shared index of
// both lists, waiting for it when it is still being made.
class TAddressCheckForm : public QWidget {
    Q_OBJECT

  public:
    explicit TAddressCheckForm(TForm1& mainForm);
    ~TAddressCheckForm() override;

    void Open();
    // What the file buttons do once the user has picked.
    void ChooseList(const QString& path);
    void ChooseOutput(const QString& path);
    // Runs the check on a thread of its own, once the index is there; Stop asks it to end.
    void Start();
    void Stop();
    bool Running() const { return running_; }
    // The index the last run placed addresses with: the one the main window shares.
    const PlaceIndex* IndexUsed() const { return indexUsed_.get(); }

    // A row that is not 一致 or 付与.
    struct Flagged {
        size_t line;
        QString address;
        QString verdict;
        QString code;
        QString candidates;
        QString placedAt;  // the record's address, as the list writes it
    };

    QLabel* Missing = nullptr;  // says how to import an area list when there is none
    QLineEdit* ListEdit = nullptr;
    QPushButton* ListButton = nullptr;
    QTableWidget* Preview = nullptr;
    QCheckBox* HeaderBox = nullptr;
    QCheckBox* SplitBox = nullptr;          // the address cut into four more columns
    QListWidget* AddressColumns = nullptr;  // checked columns, joined from top to bottom
    QComboBox* CodeColumn = nullptr;        // item 0: none
    QComboBox* NameColumn = nullptr;        // item 0: none
    QLineEdit* OutputEdit = nullptr;
    QPushButton* OutputButton = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Counts = nullptr;
    QComboBox* VerdictFilter = nullptr;  // すべて, then each verdict shown in the table
    QTableWidget* Results = nullptr;

  signals:
    // The run ended, whatever the outcome.
    void Finished();

  private:
    void BuildWidgets();
    void ConnectEvents();
    void FillColumns();
    void UpdateButtons();
    void ApplyFilter();
    void TakeResult();
    // The shared index is there (or failed): a start waiting for it goes on.
    void TakeIndex();
    void Run(std::shared_ptr<const PlaceIndex> index);
    bool HasAreaList() const;
    void OpenSearchOn(int row);
    addresscsv::Columns ChosenColumns() const;

    TForm1& main_;
    std::vector<std::vector<std::string>> preview_;
    std::jthread worker_;
    bool running_ = false;
    bool waiting_ = false;  // started, waiting for the index
    std::shared_ptr<const PlaceIndex> indexUsed_;
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_{0};  // the progress last shown, in thousandths
    // Handed over from the worker under the lock.
    std::mutex mutex_;
    addresslist::Run run_;
    std::vector<Flagged> flagged_;
};
