#pragma once

#include <optional>

namespace devhost {

// The arena's flight toward a point, in closed form, for a ball that touches
// nothing and stays under the speed cap. Each frame the upward speed loses a
// frame's gravity g, the velocity keeps the drag's share k, and the ball
// moves a frame (dt) at the new velocity, as arena::flyFrame steps it. So a
// ball launched at u along the ground and w up has, after n frames, gone
//     u·dt·S(n) along and w·dt·S(n) − g·dt·T(n) up,
// with S(n) = k + k² + … + kⁿ and T(n) = S(1) + … + S(n): linear in the
// launch. Here in double precision and for any real n, it forecasts the
// stepped flight to within the float rounding of the steps (and the cap,
// which it leaves out): good to aim by, not to shoot by.
class FlightForecast {
public:
    // A shot from `startHeight` at the point `distance` away along the ground
    // at `height`, with a ceiling the centre keeps under, flying at most
    // `maxFrames`.
    FlightForecast(double distance, double startHeight, double height, double ceiling, int maxFrames);

    // The least launch speed whose lower path crosses the point with its
    // highest point under the ceiling.
    double leastSpeed() const;
    // The elevation of the lower of the two paths through the point at
    // `speed`, ceiling or not; none below the least speed of any path.
    std::optional<double> lowerElevation(double speed) const;
    // The elevation between `lowest` and `highest` whose path at `speed`
    // crosses the goal line highest.
    double bestElevation(double speed, double lowest, double highest) const;

private:
    // The launch along the ground and up of the path crossing the point after `frames`.
    struct Launch {
        double along, up;
    };
    Launch launchThrough(double frames) const;
    double speedThrough(double frames) const;
    double highestThrough(double frames) const;
    double heightAfter(double up, double frames) const;
    double arrivalHeight(double speed, double elevation) const;
    double sumOfKeeps(double frames) const;    // S(n)
    double sumOfSums(double frames) const;     // T(n)

    double distance_, startHeight_, height_, ceiling_;
    double maxFrames_;
    double leastSpeedFrames_; // the flight time of the slowest path through the point
};

} // namespace devhost
