#pragma once

#include "platform/MessageBox.h"

namespace platform {

// Shows the boxes as QMessageBox: caption, text, icon and the buttons the flags ask for.
// The owner (a QWidget*) becomes the parent when it is on screen; without one the box is an
// application-modal top-level window. MB_TOPMOST keeps it above other windows.
class QtMessageBoxPresenter final : public MessageBoxPresenter {
  public:
    int Show(const MessageBoxRequest& request) override;
};

}  // namespace platform
