#pragma once

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "platform/Application.h"

namespace platform {

// Runs `background` on a second thread while `foreground` runs on this one, so slow work that
// needs no widget (loading the list) overlaps the making of the widgets. To the user and the
// caller it is as if both had run one after the other: the boxes the background raises are
// shown here once both are done, in their order, and what either throws is thrown here, the
// foreground's failure first.
//
// The rule while both run: the application object belongs to the background, the widgets to
// the foreground. The foreground never touches `Application` (no boxes, no presenter, no title,
// no Terminate); the background never touches a widget, though it may keep pointers to them.
// Meanwhile the program-wide presenter is swapped for one that holds the boxes back, and put
// back before they are shown. Debug builds check the half that is cheap to check: a box from
// the foreground thread, or a presenter swapped by someone else, fails an assertion.
template <class Background, class Foreground>
void Alongside(Background&& background, Foreground&& foreground);

// While it lives, the boxes shown through the application object are held instead of shown.
class HeldBoxes {
  public:
    HeldBoxes();
    ~HeldBoxes();
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;

    // Puts the real presenter back and shows the held boxes in their order.
    void Release();

  private:
    class HeldPresenter;

    TApplication* app_;
    HeldPresenter* held_ = nullptr;  // owned by the application object while it holds
    std::unique_ptr<MessageBoxPresenter> shown_;
};

template <class Background, class Foreground>
void Alongside(Background&& background, Foreground&& foreground) {
    HeldBoxes boxes;
    std::exception_ptr backgroundFailure;
    std::exception_ptr foregroundFailure;
    {
        std::jthread worker([&] {
            try {
                std::forward<Background>(background)();
            } catch (...) {
                backgroundFailure = std::current_exception();
            }
        });
        try {
            std::forward<Foreground>(foreground)();
        } catch (...) {
            foregroundFailure = std::current_exception();
        }
    }
    // Whatever failed, the boxes already raised are not lost.
    boxes.Release();
    if (foregroundFailure) std::rethrow_exception(foregroundFailure);
    if (backgroundFailure) std::rethrow_exception(backgroundFailure);
}

}  // namespace platform
