/*
 * Rethrows the exception being handled to learn its type, then passes it to the application's
 * display.
 */
#include "app/TopLevel.h"

#include <exception>
#include <string>

#include "platform/Exceptions.h"

void ShowEscapedException(platform::TApplication& application) noexcept {
    try {
        try {
            // A bare throw with nothing in flight calls std::terminate, which the outer catch
            // cannot stop.
            throw;
        } catch (const platform::Exception& e) {
            application.ShowException(e);
        } catch (...) {
            try {
                throw platform::Exception(std::string());
            } catch (const platform::Exception& e) {
                application.ShowException(e);
            }
        }
    } catch (...) {
        // The box itself failed; there is nobody left to tell.
    }
}
