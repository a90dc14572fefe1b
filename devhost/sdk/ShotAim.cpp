#include "ShotAim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "FlightForecast.h"
#include "NumberText.h"
#include "World.h"

namespace devhost {

namespace {

constexpr double kmhPerUnit = 0.036; // units/s to km/h, as the module converts speeds
constexpr int maxFrames = 120 * 60;

// A shot's start and the point it is aimed at.
struct Aim {
    Vector from;
    float lineY;              // the goal line
    float height;             // of the ball's centre at the point
    double distance;          // along the ground to the point
    double dirX, dirY;        // along the ground, toward the point
    double straight;          // the elevation of the straight line to the point
    double steepest;          // the steepest elevation tried
    FlightForecast forecast;  // of the paths to the point
    int* framesFlown;         // the search's cost, counted
    // The search for the speed needed asks only whether a speed reaches: any
    // path under the ceiling that arrives high enough says so, since the
    // lower path is lower still.
    bool whetherOnly = false;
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

bool arrivesHighEnough(const Crossing& crossing, const Aim& aim)
{
    return crossing.reached && crossing.height >= aim.height;
}

bool meetsCeiling(const Crossing& crossing)
{
    return crossing.highest > arena::ceiling - arena::ballRadius;
}

// The launch velocity is a float, some 1e-7 of the speed to its last bit:
// elevations closer than this give the same one, or nearly.
constexpr double elevationPrecision = 1e-8;

// The lower path between an elevation that arrives too low (or not at all)
// and one that arrives high enough, both on the rising side of the
// arrivals: the least elevation that arrives high enough, found by halving,
// if its path stays under the ceiling.
std::optional<Vector> narrowedPath(float speed, double below, double above, const Aim& aim)
{
    while (above - below > elevationPrecision) {
        const double middle = (below + above) / 2.0;
        if (middle <= below || middle >= above) {
            break;
        }
        const Vector velocity = launchVelocity(speed, middle, aim);
        const Crossing crossing = fly(velocity, aim);
        const bool highEnough = arrivesHighEnough(crossing, aim);
        if (aim.whetherOnly && highEnough != meetsCeiling(crossing)) {
            // Under the ceiling and high enough: the lower path is lower still.
            // Too low yet meeting the ceiling: the lower path climbs higher.
            return highEnough ? std::optional(velocity) : std::nullopt;
        }
        (highEnough ? above : below) = middle;
    }
    const Vector velocity = launchVelocity(speed, above, aim);
    if (meetsCeiling(fly(velocity, aim))) {
        return std::nullopt;
    }
    return velocity;
}

// The lower path found by scanning: a path arrives higher as the elevation
// rises, up to the highest arrival; the first elevation that arrives high
// enough is found in small steps up from the straight line to the point
// (gravity only bends a path below it), then by halving the last step. Any
// higher path climbs higher, so if that one meets the ceiling all do. Sure
// but slow: the fallback when the forecast's elevations do not hold.
std::optional<Vector> scannedLowerPath(float speed, const Aim& aim)
{
    constexpr double step = std::numbers::pi / 720.0; // a quarter of a degree
    float lastHeight = -std::numeric_limits<float>::infinity();
    for (double elevation = aim.straight; elevation < aim.steepest; elevation += step) {
        const Crossing crossing = fly(launchVelocity(speed, elevation, aim), aim);
        if (!arrivesHighEnough(crossing, aim)) {
            // No higher path can do better, and the scan stops: one that meets
            // the ceiling (every higher one climbs higher); one past the highest
            // arrival (the arrival height falls from there on); one past 45°
            // that falls short (with drag the farthest reaching path is lower).
            if (meetsCeiling(crossing) || (crossing.reached && crossing.height < lastHeight) ||
                (!crossing.reached && elevation >= std::numbers::pi / 4.0)) {
                return std::nullopt;
            }
            lastHeight = crossing.reached ? crossing.height : lastHeight;
            continue;
        }
        return narrowedPath(speed, elevation - step, elevation, aim);
    }
    return std::nullopt;
}

// What two flights say of the lower path: whether it lies between their
// elevations and, if so, the path (none when it meets the ceiling).
struct Bracket {
    bool holds = false;
    std::optional<Vector> velocity;
};

Bracket lowerPathBetween(float speed, double below, double above, const Aim& aim)
{
    if (!(below < above)) {
        return {};
    }
    const Crossing low = fly(launchVelocity(speed, below, aim), aim);
    if (arrivesHighEnough(low, aim)) {
        return {};
    }
    const Vector highVelocity = launchVelocity(speed, above, aim);
    const Crossing high = fly(highVelocity, aim);
    if (!arrivesHighEnough(high, aim)) {
        return {};
    }
    if (aim.whetherOnly && !meetsCeiling(high)) {
        return {true, highVelocity}; // the lower path is lower still
    }
    if (meetsCeiling(low)) {
        return {true, std::nullopt}; // the lower path is higher, and climbs higher still
    }
    return {true, narrowedPath(speed, below, above, aim)};
}

// The launch velocity of the lower path through the point, if the speed
// reaches it under the ceiling. The forecast says where the path is; flights
// of the arena's own steps on either side of it confirm that it is there
// (the forecast leaves out the float rounding and the cap), in ever wider
// brackets; when none holds, the scan decides. A wrong forecast costs time,
// never the answer.
std::optional<Vector> lowerPath(float speed, const Aim& aim)
{
    const double best = aim.forecast.bestElevation(speed, aim.straight, aim.steepest);
    const std::optional<double> forecast = aim.forecast.lowerElevation(speed);
    if (!forecast) {
        // Out of reach, if the path that arrives highest falls short when flown too.
        if (!arrivesHighEnough(fly(launchVelocity(speed, best, aim), aim), aim)) {
            return std::nullopt;
        }
        if (const Bracket bracket = lowerPathBetween(speed, aim.straight, best, aim); bracket.holds) {
            return bracket.velocity;
        }
        return scannedLowerPath(speed, aim);
    }
    // From a ten-thousandth of a radian (the forecast is nearly always that
    // close) to some 3°, never past the highest arrival.
    for (double spread = 1e-4; spread < 0.1; spread *= 8.0) {
        const Bracket bracket = lowerPathBetween(speed, std::max(aim.straight, *forecast - spread),
                                                 std::min(best, *forecast + spread), aim);
        if (bracket.holds) {
            return bracket.velocity;
        }
    }
    return scannedLowerPath(speed, aim);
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

    const float lineY = net == Goal::blueNet ? -arena::endWall : arena::endWall;
    const double dx = static_cast<double>(x) - from.x;
    const double dy = static_cast<double>(lineY) - from.y;
    const double distance = std::hypot(dx, dy);
    const Aim aim{from,
                  lineY,
                  height,
                  distance,
                  dx / distance,
                  dy / distance,
                  std::atan2(static_cast<double>(height) - from.z, distance),
                  std::numbers::pi / 2.0 - std::numbers::pi / 720.0,
                  FlightForecast(distance, from.z, height, highest, maxFrames),
                  &result.framesFlown};

    const float launch = std::min(speed, arena::speedCap);
    if (const std::optional<Vector> velocity = lowerPath(launch, aim)) {
        result.velocity = velocity;
        result.frames = fly(*velocity, aim).frames;
        return result;
    }
    // The least speed that reaches it: a faster shot reaches at least as far,
    // on a flatter path. The forecast says about where; steps up from there,
    // growing, find a speed that reaches (or the cap, which does not), steps
    // down one that does not (unless the steps up already passed one), and
    // halving closes in between, as flights confirm each speed.
    Aim whether = aim;
    whether.whetherOnly = true;
    const float guessStep = 0.004f / kmhPerUnit; // a few thousandths of a km/h
    float slow = launch;                          // does not reach
    float fast = std::min(std::max(static_cast<float>(aim.forecast.leastSpeed()), launch) + guessStep,
                          arena::speedCap);
    for (float step = guessStep; !lowerPath(fast, whether); step *= 4.0f) {
        if (fast >= arena::speedCap) {
            result.error = "the point is out of reach under the ceiling even at the speed cap, " +
                           kmhText(arena::speedCap * kmhPerUnit) + " km/h";
            return result;
        }
        slow = fast;
        fast = std::min(fast + 4.0f * step, arena::speedCap);
    }
    const bool slowFound = slow > launch;
    for (float step = 2.0f * guessStep; !slowFound && fast - step > slow; step *= 4.0f) {
        if (!lowerPath(fast - step, whether)) {
            slow = fast - step;
            break;
        }
        fast -= step;
    }
    // To a hundredth of a km/h: the speed is said to a tenth, rounded up.
    for (int i = 0; i < 40 && (fast - slow) * kmhPerUnit > 0.01; ++i) {
        const float middle = slow + (fast - slow) / 2.0f;
        if (middle <= slow || middle >= fast) {
            break;
        }
        (lowerPath(middle, whether) ? fast : slow) = middle;
    }
    result.speedNeeded = fast;
    result.error = "the point is out of reach at this speed: it needs at least " +
                   kmhText(std::ceil(fast * kmhPerUnit * 10.0) / 10.0) + " km/h";
    return result;
}

} // namespace devhost
