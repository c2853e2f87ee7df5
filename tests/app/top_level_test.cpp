/*
 * Checks how a program answers when something goes wrong at its outermost level or the system asks
 * it to end. Each escape case is thrown and caught inside the test, passed to the application as
 * an exception pointer, and read back from a presenter that records message boxes. The signal test
 * raises real signals in its own process and polls for them through a scoped object.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <exception>
#include <functional>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/System.h"

namespace {

struct EscapeCase {
    const char* name;
    std::function<void()> raise;
    // Empty for the two cases that are no platform exceptions: a box still appears, but "boom" and
    // 42 stay out of it. Platform text gains a final stop only where it has none.
    const char* text;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class TopLevelTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TopLevelTest, ShowsWhatEscapedWithTheTitleAsCaption) {
    platform::TApplication application;
    application.SetTitle("Sorvinda");
    auto owned = std::make_unique<platform::RecordingPresenter>();
    // Taken before the move, because the application owns the presenter from then on.
    auto* boxes = owned.get();
    application.SetPresenter(std::move(owned));
    try {
        GetParam().raise();
        FAIL() << "nothing was thrown";
    } catch (...) {
        application.HandleException(std::current_exception());
    }
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].text, GetParam().text);
    EXPECT_EQ(boxes->boxes[0].caption, "Sorvinda");
    EXPECT_EQ(boxes->boxes[0].flags, platform::MB_OK | platform::MB_ICONERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopLevelTest,
    ::testing::Values(
        EscapeCase{"PlatformException", [] { throw platform::Exception("壊れています"); },
                   "壊れています."},
        EscapeCase{"DerivedException", [] { throw platform::EFOpenError("no file."); }, "no file."},
        EscapeCase{"StandardException", [] { throw std::runtime_error("boom"); }, ""},
        EscapeCase{"PlainValue", [] { throw 42; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminationRequests, SignalsBecomeRequestsWhileItLives) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    // Were SIGTERM blocked already, the mask check at the end could not show that it was restored.
    ASSERT_EQ(sigismember(&before, SIGTERM), 0);
    {
        platform::TerminationRequests requests;
        ASSERT_GE(requests.Descriptor(), 0);
        EXPECT_FALSE(requests.Take());
        // Would end the test process if it were not turned into a request.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
        // One call answers for both signals raised, so the next finds nothing.
        EXPECT_TRUE(requests.Take());
        EXPECT_FALSE(requests.Take());
        ::raise(SIGINT);  // left pending: dropping the object must not let it kill us
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);
    EXPECT_EQ(sigismember(&after, SIGINT), 0);
}

}  // namespace
