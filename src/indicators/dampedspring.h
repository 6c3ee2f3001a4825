#pragma once

namespace parlendo {

// A mass on a spring with damping, solved in closed form: m x'' = -k (x - to) - c x', starting at
// `from` with `initialVelocity` (units per second) at time 0. Stands in for the system's spring
// animations, which are the same equation.
struct DampedSpring {
    double stiffness = 1;
    double damping = 0;
    double mass = 1;
    double from = 0;
    double to = 1;
    double initialVelocity = 0;

    // A spring given by response (the undamped period, seconds) and damping fraction, as the
    // declarative springs are: stiffness (2π / response)² and damping 4π fraction / response.
    static DampedSpring withResponse(double response, double dampingFraction);

    double value(double t) const;
    double velocity(double t) const;
    // The time after which the value stays within `tolerance` × |to - from| of `to` (0 when it
    // never leaves that band).
    double settlingTime(double tolerance = 0.001) const;
};

}  // namespace parlendo
