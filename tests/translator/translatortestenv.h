#pragma once

#include "core/fake/fakescheduler.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

namespace parlendo::test {

// Settings over an in-memory store, and the virtual clock: what every translator test starts from.
struct TranslatorTestEnv {
    FakeDefaultsStore store;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync usageSync;
    ASRSettings settings{store, loginItem, indicators, usageSync};
    FakeScheduler scheduler;
};

}  // namespace parlendo::test
