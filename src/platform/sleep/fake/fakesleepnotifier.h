/*
 * Emits willSleep() whenever goToSleep() is called, with no system service involved.
 */
#pragma once

#include "platform/sleep/sleepnotifier.h"

namespace parlendo {

class FakeSleepNotifier final : public SleepNotifier {
public:
    using SleepNotifier::SleepNotifier;

    void goToSleep() { emit willSleep(); }
};

}  // namespace parlendo
