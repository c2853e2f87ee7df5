/*
 * Diverts message boxes into a queue by swapping the application object's presenter, then replays
 * them through the real one on `Release`; a null `shown_` turns both `Release` and the destructor
 * into no-ops.
 */
#include "platform/qt/Alongside.h"

#include <cassert>
#include <vector>

namespace platform {

class HeldBoxes::HeldPresenter final : public MessageBoxPresenter {
  public:
    int Show(const MessageBoxRequest& request) override {
        assert(std::this_thread::get_id() != foreground &&
               "the foreground showed a box while the background held the application object");
        boxes.push_back(request);
        // Nobody has answered yet, so the caller gets IDOK whatever buttons it asked for.
        return IDOK;
    }

    const std::thread::id foreground = std::this_thread::get_id();
    std::vector<MessageBoxRequest> boxes;
};

HeldBoxes::HeldBoxes() : app_(Application) {
    if (app_ == nullptr) return;
    auto presenter = std::make_unique<HeldPresenter>();
    held_ = presenter.get();
    shown_ = app_->SetPresenter(std::move(presenter));
}

HeldBoxes::~HeldBoxes() {
    if (shown_) app_->SetPresenter(std::move(shown_));
}

void HeldBoxes::Release() {
    if (!shown_) return;
    // `back` owns the holding presenter, which keeps `held_` valid for the replay below.
    const auto back = app_->SetPresenter(std::move(shown_));
    assert(back.get() == held_ && "the presenter was swapped while the boxes were held");
    if (back.get() != held_) return;
    for (const auto& box : held_->boxes) app_->Presenter().Show(box);
}

}  // namespace platform
