/*
 * Everything here needs UsageMetricsStore as a complete type: the usage store is created and
 * deleted in this place, so the header gets by with a forward declaration.
 */
#include "dashboardtestenv.h"

#include "dashboard/usagemetricsstore.h"

namespace parlendo::test {

DashboardEnv::DashboardEnv() { accessibility.holdTrustAnswers = true; }
DashboardEnv::~DashboardEnv() = default;

void DashboardEnv::UsageRelease::operator()(UsageMetricsStore *store) const { delete store; }

DashboardEnv::UsagePtr DashboardEnv::makeUsage(DefaultsStore &defaults, UsageCountsSync &sync, const Scheduler &clock)
{
    return UsagePtr(new UsageMetricsStore(defaults, sync, clock));
}

}  // namespace parlendo::test
