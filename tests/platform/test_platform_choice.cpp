// The Qt platform choice made before the application starts: xcb only when an X display really
// answers, and never over the user's own choice.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/qt_platform_choice.h"

namespace {

struct Case {
    const char* display; // nullptr: unset
    const char* userChoice; // nullptr: unset
    const char* expected; // QT_QPA_PLATFORM afterwards, nullptr: unset
};

void setOrUnset(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(PlatformChoice, XcbOnlyForADisplayThatAnswersAndNeverOverTheUsersChoice)
{
    // No X server listens on display 987 of this machine.
    const Case cases[] = {
        { nullptr, nullptr, nullptr },
        { "", nullptr, nullptr },
        { ":987", nullptr, nullptr },
        { "not a display", nullptr, nullptr },
        { ":987", "offscreen", "offscreen" },
        { ":987", "wayland", "wayland" },
        { ":987", "", "" },
    };
    for (const Case& c : cases) {
        setOrUnset("DISPLAY", c.display);
        setOrUnset("QT_QPA_PLATFORM", c.userChoice);
        choosePlatformPlugin();
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)")
            + " QT_QPA_PLATFORM=" + (c.userChoice ? c.userChoice : "(unset)"));
        if (c.expected) {
            ASSERT_NE(chosen, nullptr);
            EXPECT_STREQ(chosen, c.expected);
        } else {
            EXPECT_EQ(chosen, nullptr);
        }
    }
}

} // namespace
