#include "FlightForecast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Arena.h"

namespace devhost {

namespace {

// The arena's own float figures, so that the forecast follows its steps.
const double keep = arena::dragKeep;
const double logKeep = std::log(keep);
const double gravity = arena::gravityPerFrame;
const double dt = arena::frameSeconds;
const double keepsForever = keep / (1.0 - keep); // S(n) as n grows without end

// Flights shorter than this are never asked for: the speed through the
// point grows without bound as the flight time shrinks to 0.
constexpr double shortestFrames = 1e-6;
// Flight times are found to this: a path's elevation moves by some 1e-3
// radian a frame, so well below what the stepped flights then resolve.
constexpr double framePrecision = 1e-7;

// The argument between `low` and `high` where `value` is least, by golden
// section: `value` falls, then rises.
template <typename Value>
double leastAt(double low, double high, double precision, Value value)
{
    const double shrink = (std::sqrt(5.0) - 1.0) / 2.0;
    double left = high - shrink * (high - low);
    double right = low + shrink * (high - low);
    double atLeft = value(left);
    double atRight = value(right);
    while (high - low > precision) {
        // On a tie the lower side is kept: past the end of every path each
        // value is the same infinity, and that end is the high one.
        if (atLeft <= atRight) {
            high = right;
            right = left;
            atRight = atLeft;
            left = high - shrink * (high - low);
            atLeft = value(left);
        } else {
            low = left;
            left = right;
            atLeft = atRight;
            right = low + shrink * (high - low);
            atRight = value(right);
        }
    }
    return (low + high) / 2.0;
}

} // namespace

FlightForecast::FlightForecast(double distance, double startHeight, double height, double ceiling, int maxFrames)
    : distance_(distance), startHeight_(startHeight), height_(height), ceiling_(ceiling), maxFrames_(maxFrames)
{
    leastSpeedFrames_ =
        leastAt(shortestFrames, maxFrames_, framePrecision, [this](double n) { return speedThrough(n); });
}

double FlightForecast::sumOfKeeps(double frames) const
{
    return keepsForever * -std::expm1(frames * logKeep);
}

double FlightForecast::sumOfSums(double frames) const
{
    return keepsForever * (frames - sumOfKeeps(frames));
}

FlightForecast::Launch FlightForecast::launchThrough(double frames) const
{
    const double reach = dt * sumOfKeeps(frames);
    return Launch{distance_ / reach, (height_ - startHeight_ + gravity * dt * sumOfSums(frames)) / reach};
}

double FlightForecast::speedThrough(double frames) const
{
    const Launch launch = launchThrough(frames);
    return std::hypot(launch.along, launch.up);
}

double FlightForecast::heightAfter(double up, double frames) const
{
    return startHeight_ + dt * (up * sumOfKeeps(frames) - gravity * sumOfSums(frames));
}

// The upward speed after n frames is kⁿ(w + G) − G, G = g·k/(1 − k): the
// path tops where kⁿ = G / (w + G).
double FlightForecast::highestThrough(double frames) const
{
    const double up = launchThrough(frames).up;
    if (!(up > 0.0)) {
        return startHeight_;
    }
    const double terminal = gravity * keepsForever;
    const double top = std::log(terminal / (up + terminal)) / logKeep;
    if (!(top < frames)) {
        // Still rising at the line: the point is its highest, exactly (summed
        // again, it could come out a hair above a point at the ceiling).
        return height_;
    }
    return heightAfter(up, top);
}

// The height at the goal line, or minus infinity when the ball would not get
// there in the frames it may fly.
double FlightForecast::arrivalHeight(double speed, double elevation) const
{
    const double along = speed * std::cos(elevation);
    if (!(along > 0.0)) {
        return -std::numeric_limits<double>::infinity();
    }
    const double share = distance_ / (dt * along) / keepsForever; // of the farthest the ball could go
    if (!(share < 1.0)) {
        return -std::numeric_limits<double>::infinity();
    }
    const double frames = std::log1p(-share) / logKeep;
    if (frames > maxFrames_) {
        return -std::numeric_limits<double>::infinity();
    }
    return heightAfter(speed * std::sin(elevation), frames);
}

double FlightForecast::leastSpeed() const
{
    if (highestThrough(leastSpeedFrames_) <= ceiling_) {
        return speedThrough(leastSpeedFrames_);
    }
    // A quicker flight is flatter and needs more speed: the least under the
    // ceiling is the one that just touches it.
    double low = shortestFrames;
    double high = leastSpeedFrames_;
    while (high - low > framePrecision) {
        const double middle = (low + high) / 2.0;
        (highestThrough(middle) > ceiling_ ? high : low) = middle;
    }
    return speedThrough(low);
}

std::optional<double> FlightForecast::lowerElevation(double speed) const
{
    if (speed < speedThrough(leastSpeedFrames_)) {
        return std::nullopt;
    }
    // The lower path is the quicker one: the speed through the point falls
    // as the flight lengthens up to the slowest path.
    double low = shortestFrames;
    double high = leastSpeedFrames_;
    while (high - low > framePrecision) {
        const double middle = (low + high) / 2.0;
        (speedThrough(middle) > speed ? low : high) = middle;
    }
    const Launch launch = launchThrough(high);
    return std::atan2(launch.up, launch.along);
}

double FlightForecast::bestElevation(double speed, double lowest, double highest) const
{
    return leastAt(lowest, highest, 1e-9,
                   [this, speed](double elevation) { return -arrivalHeight(speed, elevation); });
}

} // namespace devhost
