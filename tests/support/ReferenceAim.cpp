#include "ReferenceAim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "../../devhost/sdk/NumberText.h"
#include "../../devhost/sdk/World.h"

namespace reference {

using namespace devhost;

namespace {

constexpr double kmhPerUnit = 0.036; // units/s to km/h, as the module converts speeds
constexpr int maxFrames = 120 * 60;

// A shot's start and the point it is aimed at.
struct Aim {
    Vector from;
    float lineY;       // the goal line
    float height;      // of the ball's centre at the point
    double distance;   // along the ground to the point
    double dirX, dirY; // along the ground, toward the point
    int* framesFlown;  // the search's cost, counted
};

// Where a shot's path meets the goal line.
struct Crossing {
    bool reached = false; // false: the ball came down to the floor first
    float height = 0.0f;  // of the ball's centre on the line
    float highest = 0.0f; // of the centre on the way
    int frames = 0;
};

Vector launchVelocity(float speed, double elevation, const Aim& aim)
{
    const double along = speed * std::cos(elevation);
    return Vector{static_cast<float>(along * aim.dirX), static_cast<float>(along * aim.dirY),
                  static_cast<float>(speed * std::sin(elevation))};
}

// Flies the ball frame by frame as the arena does until its centre crosses
// the goal line; between two frames the ball moves in a straight line.
Crossing fly(Vector velocity, const Aim& aim)
{
    Crossing crossing;
    Vector p = aim.from;
    crossing.highest = p.z;
    const float side = aim.lineY > 0.0f ? 1.0f : -1.0f;
    for (int frame = 1; frame <= maxFrames; ++frame) {
        const Vector before = p;
        arena::flyFrame(p, velocity);
        ++*aim.framesFlown;
        if (side * p.y >= side * aim.lineY) {
            const float part = (aim.lineY - before.y) / (p.y - before.y);
            crossing.reached = true;
            crossing.height = before.z + (p.z - before.z) * part;
            crossing.frames = frame;
            return crossing;
        }
        if (p.z < arena::ballRadius) {
            return crossing;
        }
        crossing.highest = std::max(crossing.highest, p.z);
    }
    return crossing;
}

bool arrivesHighEnough(float speed, double elevation, const Aim& aim)
{
    const Crossing crossing = fly(launchVelocity(speed, elevation, aim), aim);
    return crossing.reached && crossing.height >= aim.height;
}

// The launch velocity of the lower path through the point, if the speed
// reaches it under the ceiling. A path arrives higher as the elevation
// rises, up to the highest arrival; the first elevation that arrives high
// enough is found in small steps up from the straight line to the point
// (gravity only bends a path below it), then by halving the last step. Any
// higher path climbs higher, so if that one meets the ceiling all do.
std::optional<Vector> lowerPath(float speed, const Aim& aim)
{
    constexpr double step = std::numbers::pi / 720.0; // a quarter of a degree
    constexpr double steepest = std::numbers::pi / 2.0 - step;
    const double straight = std::atan2(static_cast<double>(aim.height) - aim.from.z, aim.distance);
    float lastHeight = -std::numeric_limits<float>::infinity();
    for (double elevation = straight; elevation < steepest; elevation += step) {
        const Crossing crossing = fly(launchVelocity(speed, elevation, aim), aim);
        if (!(crossing.reached && crossing.height >= aim.height)) {
            // No higher path can do better, and the scan stops: one that meets
            // the ceiling (every higher one climbs higher); one past the highest
            // arrival (the arrival height falls from there on); one past 45°
            // that falls short (with drag the farthest reaching path is lower).
            if (crossing.highest > arena::ceiling - arena::ballRadius ||
                (crossing.reached && crossing.height < lastHeight) ||
                (!crossing.reached && elevation >= std::numbers::pi / 4.0)) {
                return std::nullopt;
            }
            lastHeight = crossing.reached ? crossing.height : lastHeight;
            continue;
        }
        double low = elevation - step;
        double high = elevation;
        for (int i = 0; i < 60; ++i) {
            const double middle = (low + high) / 2.0;
            if (middle <= low || middle >= high) {
                break;
            }
            (arrivesHighEnough(speed, middle, aim) ? high : low) = middle;
        }
        const Vector velocity = launchVelocity(speed, high, aim);
        if (fly(velocity, aim).highest > arena::ceiling - arena::ballRadius) {
            return std::nullopt;
        }
        return velocity;
    }
    return std::nullopt;
}

std::string kmhText(double kmh)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", kmh);
    return text;
}

} // namespace

ShotAim aimShot(Goal net, float speed, float x, float height, Vector from)
{
    ShotAim result;
    if (!(speed > 0.0f) || !std::isfinite(speed)) {
        result.error = "the speed must be a finite number above 0";
        return result;
    }
    if (!arena::insideField(from)) {
        result.error = "the ball must start inside the field, its centre a radius (" +
                       floatText(arena::ballRadius) + ") from every surface";
        return result;
    }
    const float lineEnd = arena::cornerSum - arena::endWall;
    if (!(std::fabs(x) <= lineEnd)) {
        result.error = "x must be from " + floatText(-lineEnd) + " to " + floatText(lineEnd) +
                       ", the goal line between the corners";
        return result;
    }
    const float lowest = arena::ballRadius;
    const float highest = arena::ceiling - arena::ballRadius;
    if (!(height >= lowest && height <= highest)) {
        result.error = "the height of the ball's centre must be from " + floatText(lowest) + " to " +
                       floatText(highest);
        return result;
    }

    Aim aim{from, net == Goal::blueNet ? -arena::endWall : arena::endWall, height, 0.0, 0.0, 0.0,
            &result.framesFlown};
    const double dx = static_cast<double>(x) - from.x;
    const double dy = static_cast<double>(aim.lineY) - from.y;
    aim.distance = std::hypot(dx, dy);
    aim.dirX = dx / aim.distance;
    aim.dirY = dy / aim.distance;

    const float launch = std::min(speed, arena::speedCap);
    if (const std::optional<Vector> velocity = lowerPath(launch, aim)) {
        result.velocity = velocity;
        result.frames = fly(*velocity, aim).frames;
        return result;
    }
    if (!lowerPath(arena::speedCap, aim)) {
        result.error = "the point is out of reach under the ceiling even at the speed cap, " +
                       kmhText(arena::speedCap * kmhPerUnit) + " km/h";
        return result;
    }
    // The least speed that reaches it, by halving: a faster shot reaches at
    // least as far, on a flatter path.
    float slow = launch;
    float fast = arena::speedCap;
    // To a hundredth of a km/h: the speed is said to a tenth, rounded up.
    for (int i = 0; i < 40 && (fast - slow) * kmhPerUnit > 0.01; ++i) {
        const float middle = slow + (fast - slow) / 2.0f;
        if (middle <= slow || middle >= fast) {
            break;
        }
        (lowerPath(middle, aim) ? fast : slow) = middle;
    }
    result.speedNeeded = fast;
    result.error = "the point is out of reach at this speed: it needs at least " +
                   kmhText(std::ceil(fast * kmhPerUnit * 10.0) / 10.0) + " km/h";
    return result;
}

} // namespace reference
