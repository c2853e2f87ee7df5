#pragma once

#include <QObject>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

// One piece of work at a time on a thread of its own, its result handed back on the owner's
// thread. The hand-off goes through a lock of its own and a signal connected on the owner's
// thread, not through a functor made on the worker's, so that the thread sanitizer sees it
// whole (Qt's queue locks are invisible to it). Ending the object asks the work to stop and waits
// for it; a result not yet handed back then goes unused.
class BackgroundWork : public QObject {
    Q_OBJECT

  public:
    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;

    // Runs `work(stop)` on the thread; once it returns, `done(result)` runs on this object's
    // thread, what escapes it shown as a handler's would be. Only when not Busy().
    template <class Work, class Done>
    void Start(Work work, Done done) {
        Launch([work = std::move(work),
                done = std::move(done)](std::stop_token stop) mutable -> std::function<void()> {
            auto result = work(stop);
            return [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            };
        });
    }
    // Asks the work under way to stop: its stop token says so.
    void RequestStop();
    bool Busy() const { return busy_; }

  signals:
    // From the worker's thread: a result waits to be handed back.
    void Handed();

  private:
    void Launch(std::function<std::function<void()>(std::stop_token)> work);
    void Deliver();

    bool busy_ = false;
    std::mutex mutex_;
    std::function<void()> handed_;  // under mutex_
    std::jthread thread_;           // last: it ends before the members it hands over through
};
