#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

// Prints the wall-clock time (nanoseconds since the epoch) of a window's first exposure on the
// screen, then runs `done` once from the event loop.
class FirstExposure : public QObject {
  public:
    explicit FirstExposure(std::function<void()> done) : done_(std::move(done)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
            reported_ = true;
            using std::chrono::nanoseconds;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%lld\n", static_cast<long long>(
                                      std::chrono::duration_cast<nanoseconds>(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, done_);
        }
        return false;
    }

  private:
    std::function<void()> done_;
    bool reported_ = false;
};
