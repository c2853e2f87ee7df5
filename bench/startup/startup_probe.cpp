// Start-up probe: shows either the search window over a program folder or a bare window of the
// same size, prints the wall-clock time (nanoseconds since the epoch) at which the window is
// first exposed on the screen, and ends. The script beside it measures from process start.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/qt/QtApplication.h"
#include "ui/Unit1.h"

namespace {

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reports the first exposure of a window, then runs `done` once.
class FirstExposure : public QObject {
  public:
    explicit FirstExposure(std::function<void()> done) : done_(std::move(done)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
            reported_ = true;
            std::printf("%lld\n", NowNs());
            std::fflush(stdout);
            QTimer::singleShot(0, done_);
        }
        return false;
    }

  private:
    std::function<void()> done_;
    bool reported_ = false;
};

int Bare(int& argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Sorvinda"));
    window.setFixedSize(696, 466 + 22);  // the client area and a menu bar's height
    window.show();
    FirstExposure probe([] { QCoreApplication::quit(); });
    window.windowHandle()->installEventFilter(&probe);
    return app.exec();
}

int Form(int& argc, char** argv, const std::string& programFolder) {
    platform::QtApplication app(argc, argv);
    app.SetExeName(programFolder + "/Sorvinda");
    app.Initialize();
    app.SetTitle("Sorvinda");
    app.CreateForm(Form1);
    FirstExposure probe([&app] { app.Terminate(); });
    Form1->windowHandle()->installEventFilter(&probe);
    app.Run();
    app.DestroyForms();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return Bare(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "form") == 0) {
        const std::string folder = argv[2];
        return Form(argc, argv, folder);
    }
    std::fprintf(stderr, "usage: startup_probe bare | form <program folder>\n");
    return 2;
}
