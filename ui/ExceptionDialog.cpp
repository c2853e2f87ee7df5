/*
 * Shows an exception's message and class name in a box, then asks the application to end.
 */
#include "ui/ExceptionDialog.h"

#include "platform/Application.h"

void ExceptionDialog::Failed(const platform::Exception& failure, platform::WindowHandle owner) {
    // Application may be null; the title is then empty and nothing is terminated.
    const std::string title = platform::Application ? platform::Application->Title() : "";
    platform::MessageBoxA(owner,
                          failure.Message() + "\n\n例外（" + failure.ClassName() +
                              "）が発生したため、アプリケーションを終了します！",
                          "例外 - " + title, platform::MB_OK | platform::MB_ICONERROR);
    if (platform::Application) platform::Application->Terminate();
}
