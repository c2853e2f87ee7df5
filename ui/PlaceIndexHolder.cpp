/*
 * Runs one build at a time through a background worker and keeps its result for the windows to
 * share. Ask and ListsChanged both lead to Start, which reads the sources and hands the worker a
 * job; what the job returns comes back through TakeBuilt, which stores it and emits Ready. A
 * generation number travels with each build, so a result for lists replaced in the meantime is
 * recognised and thrown away.
 */
#include "ui/PlaceIndexHolder.h"

#include <exception>
#include <utility>

#include "data/address/SavedPlaces.h"
#include "data/area/AreaList.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceIndexFile.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/qt/BackgroundWork.h"

PlaceIndexHolder::PlaceIndexHolder(std::function<Sources()> sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), builder_(std::make_unique<BackgroundWork>()) {}

PlaceIndexHolder::~PlaceIndexHolder() = default;

void PlaceIndexHolder::Ask() {
    // Stays set from here on, so later list changes rebuild the index without another Ask.
    asked_ = true;
    if (index_ || building_) return;
    Start();
}

void PlaceIndexHolder::ListsChanged() {
    // If the build under way carries 0, this makes the current number 1, and TakeBuilt finds 0
    // against 1 and discards the result.
    ++generation_;
    index_.reset();
    placer_.reset();
    failure_ = {};
    emit Dropped();
    // A build under way is for the old lists: its end starts the next.
    if (asked_ && !building_) Start();
}

void PlaceIndexHolder::Start() {
    building_ = true;
    failure_ = {};
    ++builds_;
    // The builder works on its own copy: the main window's list may be loaded again meanwhile.
    builder_->Start(
        [generation = generation_, sources = sources_()](std::stop_token) mutable {
            Built built;
            built.generation = generation;
            try {
                AreaListOpening areas = OpenAreaList(sources.areaList, false);
                if (areas.outcome == AreaListOpening::Outcome::unreadable) {
                    built.failure = {Failure::Cause::areaListUnreadable, sources.areaList,
                                     std::move(areas.reason)};
                    return built;
                }
                savedplaces::Request request;
                request.offices = std::move(sources.offices);
                request.areas = std::move(areas.list);
                if (!sources.areaList.empty()) {
                    request.indexFile = placefile::PathBeside(sources.areaList);
                    // True only when a held folder is named and it is the one the index file goes
                    // into; otherwise the request says the lock is not held.
                    request.folderHeld =
                        !sources.heldFolder.empty() &&
                        platform::SameFolder(sources.heldFolder,
                                             platform::FolderOf(request.indexFile));
                }
                request.wantPlacer = true;
                savedplaces::Places places = savedplaces::Open(std::move(request));
                built.index = std::move(places.index);
                built.placer = std::move(places.placer);
            } catch (const std::exception& e) {
                // An exception becomes a failure value, so the result still goes to TakeBuilt,
                // where building_ is cleared.
                built.failure = {Failure::Cause::failed, {}, e.what()};
            }
            return built;
        },
        [this](Built built) { TakeBuilt(std::move(built)); });
}

void PlaceIndexHolder::TakeBuilt(Built built) {
    building_ = false;
    if (built.generation != generation_) {
        if (asked_) Start();
        return;
    }
    index_ = std::move(built.index);
    placer_ = std::move(built.placer);
    failure_ = index_ ? Failure{} : std::move(built.failure);
    emit Ready();
}
