#include "Arena.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "World.h"

namespace devhost::arena {

namespace {

// The ball's centre keeps a radius from every surface.
constexpr float lineLimit = endWall - ballRadius; // the end wall, and where a ball meets the goal line
constexpr float mouthLimitX = goalHalfWidth - ballRadius;
constexpr float mouthLimitZ = goalHeight - ballRadius;
constexpr float netLimit = endWall + goalDepth - ballRadius;
constexpr float scoredBeyond = endWall + ballRadius; // the whole ball past the goal line
constexpr float halfRoot2 = 0.70710678118654752f;
constexpr float cornerLimit = cornerSum * halfRoot2 - ballRadius;

// A surface: the ball's centre keeps dot(normal, centre) <= limit.
struct Plane {
    Vector normal;
    float limit;
};

constexpr Plane fieldPlanes[] = {
    {{0.0f, 0.0f, -1.0f}, -ballRadius},                 // floor
    {{0.0f, 0.0f, 1.0f}, ceiling - ballRadius},         // ceiling
    {{1.0f, 0.0f, 0.0f}, sideWall - ballRadius},        // side walls
    {{-1.0f, 0.0f, 0.0f}, sideWall - ballRadius},
    {{halfRoot2, halfRoot2, 0.0f}, cornerLimit},        // corners
    {{-halfRoot2, halfRoot2, 0.0f}, cornerLimit},
    {{halfRoot2, -halfRoot2, 0.0f}, cornerLimit},
    {{-halfRoot2, -halfRoot2, 0.0f}, cornerLimit},
};

float dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Keeps the ball on the inner side of a surface it went past. A ball moving
// out bounces: the normal part of its velocity is reversed and scaled by the
// restitution (dropped when it would be slower than restingSpeed, so the
// ball stays on the surface), and friction takes from the tangential part
// `friction` times the normal speed the contact removes, never more than the
// tangential speed itself. The overshoot of the frame is mirrored in the
// same proportion, as if the bounce had happened where the ball met it.
void meet(const Plane& plane, Vector& p, Vector& v)
{
    const Vector& n = plane.normal;
    const float depth = dot(n, p) - plane.limit;
    if (!(depth > 0.0f)) {
        return;
    }
    const float normalSpeed = dot(n, v);
    if (!(normalSpeed > 0.0f)) {
        // Already coming back (or placed outside by hand): only put back.
        p = Vector{p.x - n.x * depth, p.y - n.y * depth, p.z - n.z * depth};
        return;
    }
    float rebound = restitution * normalSpeed;
    if (rebound < restingSpeed) {
        rebound = 0.0f;
    }
    const float overshoot = std::min(depth, normalSpeed * frameSeconds);
    const float back = depth + overshoot * (rebound / normalSpeed);
    p = Vector{p.x - n.x * back, p.y - n.y * back, p.z - n.z * back};

    const Vector tangential{v.x - n.x * normalSpeed, v.y - n.y * normalSpeed, v.z - n.z * normalSpeed};
    const float slide = std::sqrt(dot(tangential, tangential));
    const float loss = friction * (normalSpeed + rebound);
    const float keep = slide > loss ? (slide - loss) / slide : 0.0f;
    v = Vector{tangential.x * keep - n.x * rebound, tangential.y * keep - n.y * rebound,
               tangential.z * keep - n.z * rebound};
}

bool insideMouth(const Vector& p)
{
    return std::fabs(p.x) <= mouthLimitX && p.z <= mouthLimitZ;
}

bool inGoal(const Vector& p)
{
    return std::fabs(p.y) > lineLimit && insideMouth(p);
}

} // namespace

void holdToCap(Vector& v)
{
    if (std::isinf(v.x) || std::isinf(v.y) || std::isinf(v.z)) {
        // Infinite parts alone set the direction (scaling them would give 0 × ∞).
        const auto part = [](float f) { return std::isinf(f) ? std::copysign(speedCap, f) : 0.0f; };
        v = Vector{part(v.x), part(v.y), part(v.z)};
    }
    const float speed = std::sqrt(dot(v, v));
    if (speed > speedCap) {
        const float scale = speedCap / speed;
        v = Vector{v.x * scale, v.y * scale, v.z * scale};
    }
}

void flyFrame(Vector& p, Vector& v)
{
    v.z = v.z - gravityPerFrame;
    v = Vector{v.x * dragKeep, v.y * dragKeep, v.z * dragKeep};
    holdToCap(v);
    p = Vector{p.x + v.x * frameSeconds, p.y + v.y * frameSeconds, p.z + v.z * frameSeconds};
}

Goal moveBall(Vector& p, Vector& v)
{
    const bool wasInGoal = inGoal(p);
    flyFrame(p, v);

    for (const Plane& plane : fieldPlanes) {
        meet(plane, p, v);
    }
    if (!(std::fabs(p.y) > lineLimit)) {
        return Goal::none;
    }
    const float end = p.y > 0.0f ? 1.0f : -1.0f;
    // Past the end wall's plane: inside a goal if the ball came through the
    // mouth whole (the posts and the bar are the edges of flat walls), else
    // against the wall.
    if (!wasInGoal && !insideMouth(p)) {
        meet(Plane{{0.0f, end, 0.0f}, lineLimit}, p, v);
        return Goal::none;
    }
    meet(Plane{{1.0f, 0.0f, 0.0f}, mouthLimitX}, p, v); // side nets
    meet(Plane{{-1.0f, 0.0f, 0.0f}, mouthLimitX}, p, v);
    meet(Plane{{0.0f, 0.0f, 1.0f}, mouthLimitZ}, p, v); // roof
    meet(Plane{{0.0f, end, 0.0f}, netLimit}, p, v);     // back
    if (std::fabs(p.y) > scoredBeyond) {
        return end > 0.0f ? Goal::orangeNet : Goal::blueNet;
    }
    return Goal::none;
}

bool insideField(const Vector& centre)
{
    for (const Plane& plane : fieldPlanes) {
        if (!(dot(plane.normal, centre) <= plane.limit)) {
            return false;
        }
    }
    return std::fabs(centre.y) <= lineLimit;
}

Vector placedInside(const Vector& centre)
{
    const auto within = [](double value, double low, double high) { return std::clamp(value, low, high); };
    const double x = centre.x;
    const double y = centre.y;
    const double z = centre.z;
    // Behind a mouth: in that goal's box, as far back as its net.
    if (std::fabs(x) <= mouthLimitX && z <= mouthLimitZ && std::fabs(y) > lineLimit) {
        return Vector{centre.x, static_cast<float>(std::copysign(std::min(std::fabs(y), double(netLimit)), y)),
                      static_cast<float>(std::max(z, double(ballRadius)))};
    }
    // The field's floor plan is an octagon: in a quarter of it (|x|, |y|)
    // keeps within the walls and under the corner's line a + b <= corner.
    const double wallX = sideWall - ballRadius;
    const double wallY = lineLimit;
    const double corner = cornerSum - double(ballRadius) * std::numbers::sqrt2;
    double a = within(std::fabs(x), 0.0, wallX);
    double b = within(std::fabs(y), 0.0, wallY);
    if (a + b > corner) {
        // The nearest point of the corner's edge, between the walls.
        a = within((std::fabs(x) - std::fabs(y) + corner) / 2.0, corner - wallY, wallX);
        b = corner - a;
    }
    return Vector{static_cast<float>(std::copysign(a, x)), static_cast<float>(std::copysign(b, y)),
                  static_cast<float>(within(z, ballRadius, double(ceiling) - ballRadius))};
}

} // namespace devhost::arena
