#pragma once

namespace parlendo::test {

// Switches assistive technologies on or off for the whole session bus, as a desktop's settings
// would (org.a11y.Status IsEnabled); false when the accessibility bus did not take it.
bool setAccessibilityEnabled(bool enabled);

// Names the accessibility bus on the X display's root window (AT_SPI_BUS), as an X11 desktop
// session's accessibility launcher does; the tests' launcher runs without a display. Qt 5's bridge
// looks there first; without it, it finds the bus through the session bus and now and then never
// joins (it registers before its connection is up). False when the bus or the display did not
// answer.
bool publishAccessibilityBusOnDisplay();

// Assistive technologies off for one test; the shared bus gets them back on, also when the test
// fails.
class AccessibilitySwitchedOff {
public:
    AccessibilitySwitchedOff() : m_switched(setAccessibilityEnabled(false)) {}
    ~AccessibilitySwitchedOff() { setAccessibilityEnabled(true); }
    bool switched() const { return m_switched; }

private:
    bool m_switched;
};

}  // namespace parlendo::test
