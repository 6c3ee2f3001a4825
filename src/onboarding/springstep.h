#pragma once

namespace parlendo {

// Qt Quick's SpringAnimation applies `spring` and `damping` once per 16 ms step rather than in
// physical units. These are the values that move like a spring of the given response (the period
// of the undamped swing, in seconds) and damping fraction, at mass 1.
struct SpringStep {
    double spring;
    double damping;
};

SpringStep springStepFor(double responseSeconds, double dampingFraction);

}  // namespace parlendo
