#pragma once

#include <QSize>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/address/AddressCsv.h"
#include "data/address/AddressListFile.h"

class Announcer;
class BackgroundWork;
class PlaceIndex;
class PlaceIndexHolder;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The window 住所録の郵便番号を確かめる: the user picks an address list and sees its first rows,
// picks its columns by their header or number and where to save, and runs the check with a
// progress bar that can stop it (a stop saves nothing). At the end the counts show, with the
// rows that are not 一致 or 付与, which can be narrowed to one verdict; a double-click asks for
// the search window on a row's address. It places addresses with the shared index of both
// lists, waiting for it when it is still being made.
class TAddressCheckForm : public QWidget {
    Q_OBJECT

  public:
    // `areaList` tells where the area list is kept, asked afresh each time; `anchor` is the
    // window this one is placed over.
    TAddressCheckForm(PlaceIndexHolder& places, std::function<std::string()> areaList,
                      QWidget& anchor);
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
        QString name;
        QString address;
        QString given;  // the code the row gave
        QString verdict;
        QString code;
        QString candidates;
        QString placedAt;  // the record's prefecture, city and town, as the list writes them
    };
    // The size the window opens at where the screen has room.
    static constexpr QSize kDefaultSize{780, 720};
    // The rows the table keeps at most; the rest are counted, and are in the saved file.
    static constexpr size_t kRowsShown = 10000;
    enum ResultColumn {
        kLineColumn,
        kNameColumn,
        kAddressColumn,
        kGivenColumn,
        kVerdictColumn,
        kCodeColumn,
        kCandidatesColumn,
        kPlacedColumn,
        kResultColumns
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
    QLabel* Legend = nullptr;            // what each verdict means
    QComboBox* VerdictFilter = nullptr;  // すべて, then each verdict shown in the table
    QTableWidget* Results = nullptr;
    QAction* CopyRows = nullptr;  // Ctrl+C in the results: the selected rows as a table
    // Says the outcome of a run and a missing area list while the focus stays where it is.
    Announcer* Notice = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The room the other columns leave, shared by the address as written (the larger part) and
    // the address as the list writes it.
    void FitAddressColumns();

  signals:
    // The run ended, whatever the outcome.
    void Finished();
    // The user asked to look this address up in the search window.
    void SearchRequested(const QString& address);
    // From the run's thread: the progress to show moved (it is in shown_).
    void ProgressMoved();

  private:
    void BuildWidgets();
    void ConnectEvents();
    void FillColumns();
    void UpdateButtons();
    void ApplyFilter();
    struct Outcome {
        addresslist::Run run;
        addresscsv::Columns columns;
        std::vector<Flagged> flagged;
        size_t notShown = 0;  // rows to look at beyond those kept
        QString said;         // the window's own words for a failure the run did not have
    };
    void TakeResult(Outcome outcome);
    // The shared index is there (or failed): a start waiting for it goes on.
    void TakeIndex();
    void Run(std::shared_ptr<const PlaceIndex> index,
             std::shared_ptr<const addresscheck::AddressPlacer> placer);
    bool HasAreaList() const;
    void OpenSearchOn(int row);
    addresscsv::Columns ChosenColumns() const;

    PlaceIndexHolder& places_;
    std::function<std::string()> areaList_;
    QWidget& anchor_;
    std::vector<std::vector<std::string>> preview_;
    QString listRead_;  // the list the preview shows
    bool running_ = false;
    bool waiting_ = false;  // started, waiting for the index
    std::shared_ptr<const PlaceIndex> indexUsed_;
    bool placed_ = false;
    std::atomic<int> shown_{0};               // the progress last shown, in thousandths
    std::unique_ptr<BackgroundWork> worker_;  // last: its work ends before the rest goes
};
