// display_window_system_test.cpp - which DISPLAY values count as a display, the screen area,
// and the quieted window-system warnings.
#include "display/window_system.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets or unsets (null) an environment variable for one test and restores it.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        hadValue_ = old != nullptr;
        if (old) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (hadValue_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool hadValue_ = false;
    std::string old_;
};

// No X server listens on display 9876 of this machine.
TEST(HasDisplay, OnlyTheHostUnixOrNoneIsAskedLocally) {
    ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const struct {
        const char* display;
        int expected;
    } cases[] = {
        {":9876", 0},          // local, no server
        {"unix:9876", 0},      // local, no server
        {"u:9876", 1},         // the host u, taken on trust
        {"unixx:9876", 1},     // another host
        {"localhost:10.0", 1}, // forwarded
        {"", 0},               // none
        {"nodisplay", 0},      // no display number at all
    };
    for (const auto& c : cases) {
        ScopedVariable display("DISPLAY", c.display);
        EXPECT_EQ(hasDisplay(), c.expected) << "DISPLAY=" << c.display;
    }
}

TEST(QuietWindowSystem, SetsLoggingRulesOnlyWhenTheUserSetNothing) {
    const struct {
        const char* runtimeDirectory;
        const char* rules;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "default.warning=false"},
        {nullptr, "qt.*=true", "qt.*=true"},
        {"/run/user/1000", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeDirectory);
        ScopedVariable rules("QT_LOGGING_RULES", c.rules);
        quietWindowSystem();
        const char* now = getenv("QT_LOGGING_RULES");
        EXPECT_EQ(now ? std::string(now) : "(unset)", c.expected ? c.expected : "(unset)");
    }
}

// The screen of a server that answers; the fallback wherever none can be asked.
TEST(ScreenArea, TheXScreenElseTheFallback) {
    XServer server(1280, 1024);
    ASSERT_TRUE(server.ok());
    const struct {
        const char* platform;
        std::string display;
        cv::Rect expected;
    } cases[] = {
        {nullptr, server.display(), cv::Rect(0, 0, 1280, 1024)},
        {"xcb", server.display(), cv::Rect(0, 0, 1280, 1024)},
        {"offscreen", server.display(), FALLBACK_SCREEN_AREA},
        {nullptr, ":9876", FALLBACK_SCREEN_AREA},
        {nullptr, "", FALLBACK_SCREEN_AREA},
    };
    for (const auto& c : cases) {
        ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        ScopedVariable display("DISPLAY", c.display.c_str());
        EXPECT_EQ(screenArea(), c.expected) << "DISPLAY=" << c.display;
    }
}

} // namespace
