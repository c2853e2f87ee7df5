#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "data/office/TStringList.h"

class BackgroundWork;
class PlaceIndex;
namespace addresscheck {
class AddressPlacer;
}

// The one index of both lists, shared by every window that needs it (the search, the check of
// address lists). It is read from the file saved beside the lists (or made, and saved, when
// that file is missing or stale) on a thread of its own the first time a window asks, never at
// start-up, and again when either list is replaced. Used from the main thread only.
class PlaceIndexHolder : public QObject {
    Q_OBJECT

  public:
    // What an index is made from, read on the main thread when a build starts.
    struct Sources {
        TStringList offices;
        std::string areaList;  // the stored area list's path; none there means offices alone
        // The folder whose lock the window holds for its whole life: an index beside a list
        // there is written under that lock, as the window's imports are.
        std::string heldFolder;
    };
    // Why a build made no index, for each window to word.
    struct Failure {
        enum class Cause {
            none,
            areaListUnreadable,  // `path` is there but cannot be read: `reason`
            failed,              // making the index failed: `reason`
        };
        Cause cause = Cause::none;
        std::string path;
        std::string reason;  // the system's or the engine's words
    };
    explicit PlaceIndexHolder(std::function<Sources()> sources, QObject* parent = nullptr);
    ~PlaceIndexHolder() override;

    // Starts making the index unless it is there or being made. A build that failed is tried
    // again.
    void Ask();
    // The lists were replaced: the index goes, and is made again at once if a window has asked
    // for one.
    void ListsChanged();

    // Null until made, and while it is made again.
    std::shared_ptr<const PlaceIndex> Index() const { return index_; }
    // The address check's tables over the same lists, made with the index.
    std::shared_ptr<const addresscheck::AddressPlacer> Placer() const { return placer_; }
    // Why the last build failed; none when it did not.
    const Failure& LastFailure() const { return failure_; }
    bool Building() const { return building_; }
    // The builds started so far.
    unsigned Builds() const { return builds_; }

  signals:
    // A build ended: Index() holds the index, or LastFailure() says why there is none.
    void Ready();
    // The index went with the lists it was made from.
    void Dropped();

  private:
    void Start();

    std::function<Sources()> sources_;
    std::shared_ptr<const PlaceIndex> index_;
    std::shared_ptr<const addresscheck::AddressPlacer> placer_;
    Failure failure_;
    bool asked_ = false;
    bool building_ = false;
    unsigned builds_ = 0;
    unsigned generation_ = 0;  // counts the lists the index was asked for
    struct Built {
        unsigned generation = 0;
        std::shared_ptr<const PlaceIndex> index;
        std::shared_ptr<const addresscheck::AddressPlacer> placer;
        Failure failure;
    };
    // Takes what the builder made; a build for lists since replaced starts another.
    void TakeBuilt(Built built);
    std::unique_ptr<BackgroundWork> builder_;  // last: its work ends before the rest goes
};
