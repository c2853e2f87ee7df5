#pragma once

#include <QObject>

// The About box: the texts from data/about.dat and what it says of the lists read, its keys
// and where it reopens.
class AboutBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void layout();
    void texts_data();
    void texts();
    void fileReadOnlyWhenBuilt();
    void enterClosesEscDoesNot();
    void reopensWhereItWasLeft();
    void describesTheListsRead_data();
    void describesTheListsRead();
};
