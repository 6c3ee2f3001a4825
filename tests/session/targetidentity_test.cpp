/*
 * Checks when isSameTarget takes what is in front now for the target captured at the key press. An
 * identity holds a window or compositor node, a process and an accessible application, and any of
 * them may be missing. The callback supplies the application focused now, and the second test
 * counts how often it is asked.
 */
#include "session/context/targetidentity.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr quint64 kWindow = 0x400001;
constexpr quint64 kOtherWindow = 0x600001;
constexpr quint64 kSwayNode = 5;
const QString kApp = QStringLiteral(":1.40");
const QString kOtherApp = QStringLiteral(":1.52");

TEST(TargetIdentity, TheSameWindowOrApplicationIsTheTargetAndAnUnprovenOneIsNot)
{
    struct Case {
        const char *name;
        TargetIdentity captured;
        TargetIdentity now;
        QString applicationAskedNow;
        bool same;
    };
    // Equal windows suffice. Otherwise two known processes decide, even against a matching
    // application, as 42 and 43 with kApp show. Failing that, the application asked now must equal
    // the captured one, and no answer means no match. A capture that knows nothing accepts
    // whatever is in front.
    const Case cases[] = {
        {"same window, no process named", {kWindow, {}, {}}, {kWindow, {}, {}}, {}, true},
        {"other window, neither names a process", {kWindow, {}, {}}, {kOtherWindow, {}, {}}, {}, false},
        {"other window naming a process", {kWindow, {}, {}}, {kOtherWindow, 42, {}}, {}, false},
        {"captured names one, the window in front none", {kWindow, 42, kApp}, {kOtherWindow, {}, {}}, {}, false},
        {"another window of the same process", {kWindow, 42, {}}, {kOtherWindow, 42, {}}, {}, true},
        {"another process", {kWindow, 42, {}}, {kWindow + 1, 43, {}}, {}, false},
        {"same accessible application", {kWindow, {}, kApp}, {kOtherWindow, {}, {}}, kApp, true},
        {"other accessible application", {kWindow, {}, kApp}, {kOtherWindow, {}, {}}, kOtherApp, false},
        {"nothing in front", {kWindow, 42, kApp}, {}, {}, false},
        {"nothing had the focus at the press", {}, {kOtherWindow, 43, {}}, {}, true},
        {"nothing known at either end", {}, {}, {}, true},
        // In a Wayland session AT-SPI names the process alone, sway also its node id.
        {"the same process, no window id", {{}, 42, kApp}, {{}, 42, {}}, {}, true},
        {"another process, no window id", {{}, 42, kApp}, {{}, 43, {}}, kApp, false},
        {"the same process known at the press only", {{}, 42, kApp}, {}, {}, false},
        {"the same compositor node", {kSwayNode, 42, {}}, {kSwayNode, 42, {}}, {}, true},
        {"another node of another process", {kSwayNode, 42, {}}, {kSwayNode + 1, 43, {}}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSameTarget(c.captured, c.now, [&] { return c.applicationAskedNow; }), c.same);
    }
}

TEST(TargetIdentity, TheFocusedApplicationIsAskedOnlyWhenWindowAndProcessCannotDecide)
{
    int asked = 0;
    const auto application = [&] {
        ++asked;
        return kApp;
    };
    EXPECT_TRUE(isSameTarget({kWindow, 42, kApp}, {kWindow, 42, {}}, application));
    // The callback would return the captured application, yet processes 42 and 43 already differ,
    // so the answer is no and the counter stays at 0.
    EXPECT_FALSE(isSameTarget({kWindow, 42, kApp}, {kOtherWindow, 43, {}}, application));
    EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace parlendo
