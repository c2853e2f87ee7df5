#pragma once

#include <QDialog>
#include <string>

#include "ui_Unit2.h"

// The About box: icon, name, the version line and database description of data/about.dat
// (read once, when the box is built) and the copyright line. Shown modally, closed by
// "閉じる", Enter or the title bar; Esc leaves it open. At its first showing the description is
// made to fit the lists read: a hand-placed office list named by its count, the area list
// with its own.
class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT

  public:
    explicit TAboutBox(QWidget* owner);

    // Shows the box modally and returns its modal result (1 when closed by "閉じる" or Enter).
    int ShowModal();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void ShowComments(const QString& comments);
    void DescribeLists();

    std::string officeList_;
    std::string areaList_;
    std::string comments_;  // the about file's description, UTF-8
    bool listsDescribed_ = false;
    bool placed_ = false;
};

// The About box of the run, created by the application object after the main form.
extern TAboutBox* AboutBox;
