#include "ui/PlaceIndexHolder.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "data/area/AreaList.h"
#include "data/search/PlaceIndex.h"
#include "platform/qt/QtApplication.h"

PlaceIndexHolder::PlaceIndexHolder(std::function<Sources()> sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)) {}

PlaceIndexHolder::~PlaceIndexHolder() = default;

void PlaceIndexHolder::Ask() {
    asked_ = true;
    if (index_ || building_) return;
    Start();
}

void PlaceIndexHolder::ListsChanged() {
    ++generation_;
    index_.reset();
    failure_.clear();
    emit Dropped();
    // A build under way is for the old lists: its end starts the next.
    if (asked_ && !building_) Start();
}

void PlaceIndexHolder::Start() {
    building_ = true;
    failure_.clear();
    ++builds_;
    // The builder ended when it handed its index over; this only collects the thread.
    if (builder_.joinable()) builder_.join();
    // The thread works on its own copy: the main window's list may be loaded again meanwhile.
    builder_ = std::jthread([this, generation = generation_, sources = sources_()]() mutable {
        Built built;
        built.generation = generation;
        try {
            AreaListOpening areas = OpenAreaList(sources.areaList);
            if (areas.outcome == AreaListOpening::Outcome::unreadable) {
                throw std::runtime_error(sources.areaList + ": " + areas.reason);
            }
            built.index = std::make_shared<const PlaceIndex>(std::move(sources.offices),
                                                             std::move(areas.list));
        } catch (const std::exception& e) {
            built.failure = e.what();
        }
        {
            const std::lock_guard<std::mutex> lock(builtMutex_);
            built_ = std::move(built);
        }
        QMetaObject::invokeMethod(
            this, [this] { platform::Guarded([this] { TakeBuilt(); }); }, Qt::QueuedConnection);
    });
}

void PlaceIndexHolder::TakeBuilt() {
    Built built;
    {
        const std::lock_guard<std::mutex> lock(builtMutex_);
        built = std::move(built_);
        built_ = Built{};
    }
    building_ = false;
    if (built.generation != generation_) {
        if (asked_) Start();
        return;
    }
    index_ = std::move(built.index);
    failure_ = index_ ? std::string() : std::move(built.failure);
    emit Ready();
}
