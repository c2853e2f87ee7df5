#pragma once

#include <sys/resource.h>

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

// Prints the wall-clock time (nanoseconds since the epoch) of a window's first exposure on the
// screen and, on a second line, the processor time the process has used until then (user and
// system, all threads, microseconds); then runs `done` once from the event loop.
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
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const auto micros = [](const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; };
            std::printf(
                "%lld\n%lld\n",
                static_cast<long long>(std::chrono::duration_cast<nanoseconds>(now).count()),
                micros(usage.ru_utime) + micros(usage.ru_stime));
            std::fflush(stdout);
            QTimer::singleShot(0, done_);
        }
        return false;
    }

  private:
    std::function<void()> done_;
    bool reported_ = false;
};
