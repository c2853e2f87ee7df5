#include "ui/Unit2.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

#include "data/import/AboutFile.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "ui/Resources.h"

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
    const std::string listFolder = platform::FolderOf(platform::ResolvePlaces(folder).sourceList);
    const about_file::AboutText text =
        about_file::Read(folder + "/data/about.dat", listFolder + "/about.dat");
    Version->setText(QString::fromStdString(text.version));
    Version->adjustSize();
    Comments->setText(QString::fromStdString(text.comments));
    ProductName->adjustSize();
    // Read out when the box opens: the program, its version and its data, then the maker.
    setAccessibleDescription(ProductName->text() + QLatin1Char(' ') + Version->text() +
                             QStringLiteral("。") + Comments->text() + QStringLiteral("。") +
                             Copyright->text());

    // Centred on the whole desktop the first time; later showings keep where it was left.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        move(desktop.x() + std::max(0, (desktop.width() - width()) / 2),
             desktop.y() + std::max(0, (desktop.height() - height()) / 2));
    }
}

int TAboutBox::ShowModal() {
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
