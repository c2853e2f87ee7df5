#pragma once

#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/AddressCsv.h"
#include "data/AddressListFile.h"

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
// search window on a row's address.
class TAddressCheckForm : public QWidget {
    Q_OBJECT

  public:
    explicit TAddressCheckForm(TForm1& mainForm);
    ~TAddressCheckForm() override;

    void Open();
    // What the file buttons do once the user has picked.
    void ChooseList(const QString& path);
    void ChooseOutput(const QString& path);
    // Runs the check on a thread of its own; Stop asks it to end.
    void Start();
    void Stop();
    bool Running() const { return running_; }

    // A row that is not 一致 or 付与.
    struct Flagged {
        size_t line;
        QString address;
        QString verdict;
        QString code;
        QString candidates;
    };

    QLabel* Missing = nullptr;  // says how to import an area list when there is none
    QLineEdit* ListEdit = nullptr;
    QPushButton* ListButton = nullptr;
    QTableWidget* Preview = nullptr;
    QCheckBox* HeaderBox = nullptr;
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
    void OpenSearchOn(int row);
    addresscsv::Columns ChosenColumns() const;

    TForm1& main_;
    std::vector<std::vector<std::string>> preview_;
    std::jthread worker_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_{0};  // the progress last shown, in thousandths
    // Handed over from the worker under the lock.
    std::mutex mutex_;
    addresslist::Run run_;
    std::vector<Flagged> flagged_;
};
