/*
 * Evaluates a damped spring at a given time directly from its parameters, without stepping through
 * earlier times. solve() picks a formula by damping ratio and returns displacement and rate;
 * value() adds the target back, velocity() passes the rate on, and settlingTime() samples solve()
 * backwards. Stiffness and mass must be positive, since they are divided and put under square
 * roots.
 */
#include "indicators/dampedspring.h"

#include <cmath>

namespace parlendo {

namespace {

// The displacement from the target, y = x - to, and its rate, for each damping regime.
struct Motion {
    double y;
    double v;
};

Motion solve(const DampedSpring &s, double t)
{
    const double omega = std::sqrt(s.stiffness / s.mass);
    const double zeta = s.damping / (2 * std::sqrt(s.stiffness * s.mass));
    const double y0 = s.from - s.to;
    const double v0 = s.initialVelocity;
    if (zeta < 1) {
        const double decay = zeta * omega;
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double a = y0;
        // Chosen to match the start: at t = 0 the result is y = y0 and v = b * wd - decay * a =
        // v0.
        const double b = (v0 + decay * y0) / wd;
        const double e = std::exp(-decay * t);
        const double c = std::cos(wd * t);
        const double sn = std::sin(wd * t);
        return {e * (a * c + b * sn), e * ((b * wd - decay * a) * c - (a * wd + decay * b) * sn)};
    }
    if (zeta == 1) {
        const double b = v0 + omega * y0;
        const double e = std::exp(-omega * t);
        return {e * (y0 + b * t), e * (b - omega * (y0 + b * t))};
    }
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    const double c2 = (v0 - r1 * y0) / (r2 - r1);
    const double c1 = y0 - c2;
    return {c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t), r1 * c1 * std::exp(r1 * t) + r2 * c2 * std::exp(r2 * t)};
}

}  // namespace

DampedSpring DampedSpring::withResponse(double response, double dampingFraction)
{
    DampedSpring spring;
    // Assumes the default mass of 1. Response 0.5 and fraction 0.8 give stiffness 157.9 and
    // damping 20.1, which solve() turns back into a ratio of 0.8.
    spring.stiffness = std::pow(2 * M_PI / response, 2);
    spring.damping = 4 * M_PI * dampingFraction / response;
    return spring;
}

double DampedSpring::value(double t) const { return to + solve(*this, t).y; }

double DampedSpring::velocity(double t) const { return solve(*this, t).v; }

double DampedSpring::settlingTime(double tolerance) const
{
    const double band = tolerance * std::abs(to - from);
    const double omega = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double slowest = zeta < 1 ? zeta * omega : omega * (zeta - std::sqrt(zeta * zeta - 1));
    if (band <= 0 || slowest <= 0)
        return 0;
    // After 40 time constants of the slowest decay nothing measurable is left; search back from there.
    const double horizon = 40 / slowest;
    // One step is a ten-thousandth of a time constant. Searching backwards finds the last exit
    // from the band, where a forward search would stop at an oscillation's first crossing; a call
    // may evaluate solve() hundreds of thousands of times.
    const double step = horizon / 400000;
    for (double t = horizon; t > 0; t -= step) {
        if (std::abs(solve(*this, t).y) > band)
            return t;
    }
    return 0;
}

}  // namespace parlendo
