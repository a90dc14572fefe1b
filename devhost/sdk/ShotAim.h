#pragma once

#include <optional>
#include <string>

#include "../../host/Vector.h"
#include "Arena.h"

namespace devhost {

enum class Goal;

// A shot in the arena aimed at a point of a goal line.
struct ShotAim {
    std::optional<Vector> velocity; // the launch velocity; none when the point cannot be aimed at
    int frames = 0;                 // frames until the ball's centre crosses the goal line
    float speedNeeded = 0.0f;       // out of reach: the least speed (units/s) that reaches the point,
                                    // 0 if none up to the speed cap does
    std::string error;              // why there is no velocity
    int framesFlown = 0;            // frames the search flew: what the aim cost
};

// The launch velocity that takes the ball's centre from `from` to the point
// (x, height) of the goal line of `net` (the orange net's at y = +5120, the
// blue net's at -5120), at `speed` units/s (held to the speed cap), on the
// lower of the two paths that reach it. A closed form of the flight says
// where the path is; flights stepped frame by frame exactly as the arena
// moves the ball confirm it and pin it down, so a ball launched with it
// crosses the line at that point (where the forecast is off, a slower scan
// of stepped flights decides). A point outside the mouth is aimed at as
// in free flight: the ball meets the end wall a radius before the line.
// Refused, with the reason: a speed that is not above 0, a start outside the
// field, a point off the goal line or out of the centre's reach in height,
// and a point out of reach at that speed (naming the speed needed): one the
// ball cannot reach, or only on a path that meets the ceiling.
ShotAim aimShot(Goal net, float speed, float x, float height, Vector from = arena::centreSpot);

} // namespace devhost
