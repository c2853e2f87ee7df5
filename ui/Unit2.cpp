#include "ui/Unit2.h"

#include <QCryptographicHash>
#include <QKeyEvent>

#include "data/import/AboutFile.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "ui/Resources.h"
#include "ui/WindowPlace.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    ui::InitResources();
    setFont(ui::WindowFont());
    setupUi(this);
    ProductName->setFont(ui::WindowFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(346, 248);
    ProgramIcon->setPixmap(ui::ApplicationIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    // The data folder lies beside the executable (start-up makes it the working directory).
    const std::string folder = platform::Application != nullptr
                                   ? platform::FolderOf(platform::Application->ExeName())
                                   : std::string(".");
    // An installed copy reading a list of the user's own describes it from the user's own about
    // file, which an import wrote; the version is always the program's.
    const platform::ProgramPlaces places = platform::ResolvePlaces(folder);
    officeList_ = places.sourceList;
    areaList_ = platform::AreaListOf(places);
    const std::string listFolder = platform::FolderOf(places.sourceList);
    const about_file::AboutText text =
        about_file::Read(folder + "/data/about.dat", listFolder + "/about.dat");
    comments_ = text.comments;
    Version->setText(QString::fromStdString(text.version));
    Version->adjustSize();
    ShowComments(QString::fromStdString(text.comments));
    ProductName->adjustSize();
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (!placed_ && !event->spontaneous()) {
        // Centred on the whole desktop the first time, within one screen's free area; later
        // showings keep where it was left.
        placed_ = true;
        ui::CentreOnDesktop(*this);
    }
    QDialog::showEvent(event);
}

void TAboutBox::ShowComments(const QString& comments) {
    Comments->setText(comments);
    // The label keeps its width: a longer description is there whole on hovering.
    Comments->setToolTip(Comments->fontMetrics().horizontalAdvance(comments) > Comments->width()
                             ? comments
                             : QString());
    // Read out when the box opens: the program, its version and its data, then the maker.
    setAccessibleDescription(ProductName->text() + QLatin1Char(' ') + Version->text() +
                             QStringLiteral("。") + comments + QStringLiteral("。") +
                             Copyright->text());
}

void TAboutBox::DescribeLists() {
    // Reading the lists is left to the first showing: a start-up never waits for it.
    if (listsDescribed_) return;
    listsDescribed_ = true;
    about_file::ListsRead lists;
    about_file::RecordCounter offices;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (platform::ReadFileInPieces(officeList_, [&offices, &digest](std::string_view bytes) {
            offices.Feed(bytes);
            digest.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        })) {
        lists.offices = offices.Count();
        lists.officesAreSample =
            digest.result().toHex() == QByteArrayLiteral(SORVINDA_SAMPLE_LIST_SHA256);
    }
    about_file::RecordCounter areas;
    if (!areaList_.empty() &&
        platform::ReadFileInPieces(areaList_,
                                   [&areas](std::string_view bytes) { areas.Feed(bytes); })) {
        lists.areas = areas.Count();
    }
    ShowComments(QString::fromStdString(about_file::DescribeLists(comments_, lists)));
}

int TAboutBox::ShowModal() {
    DescribeLists();
    OKButton->setFocus();
    return exec();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // No cancel button, so Esc does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
