#pragma once

namespace parlendo::test {

// Switches assistive technologies on or off for the whole session bus, as a desktop's settings
// would (org.a11y.Status IsEnabled); false when the accessibility bus did not take it.
bool setAccessibilityEnabled(bool enabled);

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
