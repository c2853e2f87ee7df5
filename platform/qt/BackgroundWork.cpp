/*
 * Runs work on a worker thread, parks the callable it returns in `handed_` under the mutex, and
 * signals the owner's thread, where `Deliver` joins the worker and runs it.
 */
#include "platform/qt/BackgroundWork.h"

#include "platform/qt/QtApplication.h"

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {
    // Queued, because the signal is emitted on the worker's thread while `Deliver` must run in
    // this object's event loop.
    connect(this, &BackgroundWork::Handed, this, &BackgroundWork::Deliver, Qt::QueuedConnection);
}

BackgroundWork::~BackgroundWork() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWork::RequestStop() {
    thread_.request_stop();
}

void BackgroundWork::Launch(std::function<std::function<void()>(std::stop_token)> work) {
    Q_ASSERT(!busy_);
    // The last work's thread ended when it handed its result over; this only collects it.
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    thread_ = std::jthread([this, work = std::move(work)](std::stop_token stop) mutable {
        std::function<void()> then = work(stop);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            handed_ = std::move(then);
        }
        emit Handed();
    });
}

void BackgroundWork::Deliver() {
    if (thread_.joinable()) thread_.join();
    std::function<void()> then;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        then = std::move(handed_);
        handed_ = nullptr;
    }
    // Cleared before `then` runs, so that handler may start the next piece of work.
    busy_ = false;
    if (then) platform::Guarded(then);
}
