/*
 * Prints the request to stderr and answers IDOK at once, whatever its flags ask.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace platform {

int StderrPresenter::Show(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
    return IDOK;
}

}  // namespace platform
