/*
 * Turns a spring's response and damping fraction into stiffness and damping values scaled by a 16
 * ms step.
 */
#include "onboarding/springstep.h"

#include <numbers>

namespace parlendo {

namespace {
constexpr double kStepSeconds = 0.016;
}

SpringStep springStepFor(double responseSeconds, double dampingFraction)
{
    const double angular = 2 * std::numbers::pi / responseSeconds;
    const double stiffness = angular * angular;
    const double damping = 2 * dampingFraction * angular;
    // 0.5 s and 0.6 give about 2.53 and 0.241.
    return {stiffness * kStepSeconds, damping * kStepSeconds};
}

}  // namespace parlendo
