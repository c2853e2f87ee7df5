/*
 * Checks that two callables run side by side by Alongside keep the first one's message boxes back
 * until both have ended. Each test gets a fresh application object with a presenter that records
 * boxes, so it can compare what arrived, in which order, and which exception came out. Held boxes
 * must arrive even when a callable throws.
 */
#include "platform/qt/Alongside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

namespace {

class AlongsideTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(platform::Application, &app);
        auto recorder = std::make_unique<platform::RecordingPresenter>();
        // Taken before the move, because the application owns the recorder afterwards; the address
        // stays good as long as the recorder lives.
        boxes = &recorder->boxes;
        app.SetPresenter(std::move(recorder));
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : *boxes) texts.push_back(box.text);
        return texts;
    }

    platform::TApplication app;
    std::vector<platform::MessageBoxRequest>* boxes = nullptr;
};

void Show(const char* text) {
    platform::MessageBoxA(nullptr, text, "caption", platform::MB_OK);
}

TEST_F(AlongsideTest, BackgroundBoxesWaitUntilBothAreDoneAndKeepTheirOrder) {
    std::atomic<bool> backgroundDone = false;
    // Starts at a value other than 0, so the check fails if the foreground never stores a count.
    std::size_t shownMeanwhile = 99;
    platform::Alongside(
        [&] {
            Show("first");
            Show("second");
            backgroundDone = true;
        },
        [&] {
            while (!backgroundDone) std::this_thread::yield();
            shownMeanwhile = boxes->size();
        });
    EXPECT_EQ(shownMeanwhile, 0u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second"}));

    // The real presenter is back: a box now is shown at once.
    Show("after");
    EXPECT_EQ(Texts().back(), "after");
}

TEST_F(AlongsideTest, ForegroundFailureComesFirstAndHeldBoxesAreNotLost) {
    try {
        platform::Alongside(
            [] {
                Show("held");
                throw platform::Exception("background");
            },
            [] { throw std::runtime_error("foreground"); });
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        // Both callables throw; the text shows that the foreground's exception won.
        EXPECT_STREQ(e.what(), "foreground");
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{"held"});
}

TEST_F(AlongsideTest, BackgroundFailureReachesTheCallerAfterBothRan) {
    bool foregroundRan = false;
    try {
        platform::Alongside(
            [] {
                Show("held");
                throw platform::Exception("background");
            },
            [&] { foregroundRan = true; });
        FAIL() << "nothing was thrown";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "background");
    }
    EXPECT_TRUE(foregroundRan);
    EXPECT_EQ(Texts(), std::vector<std::string>{"held"});
    Show("after");
    // One held box plus "after" makes 2, so the recorder is back in place after a failed run too.
    EXPECT_EQ(boxes->size(), 2u);
}

#ifndef NDEBUG
// Builds with assertions check the rule: the foreground keeps off the application object.
using AlongsideDeathTest = AlongsideTest;

TEST_F(AlongsideDeathTest, BoxFromTheForegroundBreaksTheRule) {
    // This style runs the test afresh in the child process instead of going on from a bare fork,
    // which suits code that runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(platform::Alongside([] {}, [] { Show("from the foreground"); }),
                 "foreground showed a box");
}
#endif

}  // namespace
