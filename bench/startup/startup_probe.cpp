// Start-up probe: starts the search window over a program folder as the program does (the
// application object, the main window, the About box, the message loop), prints the wall-clock
// time of the main window's first exposure on the screen, and ends. The script beside it
// measures from process start, against bare_window.
#include <QCoreApplication>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <string>

#include "first_exposure.h"
#include "platform/qt/QtApplication.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_probe <program folder>\n");
        return 2;
    }
    const std::string programFolder = argv[1];
    platform::QtApplication app(argc, argv);
    app.SetExeName(programFolder + "/Sorvinda");
    app.Initialize();
    app.SetTitle("Sorvinda");
    app.CreateForm(Form1);
    FirstExposure probe([&app] { app.Terminate(); });
    Form1->windowHandle()->installEventFilter(&probe);
    app.CreateForm(AboutBox);
    app.Run();
    app.DestroyForms();
    return 0;
}
