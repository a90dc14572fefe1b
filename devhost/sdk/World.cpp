/*
 * Puts the ball on its spot and moves it one frame at a time, through the arena's own functions or
 * in straight lines on the simple field. A goal is only reported; putting the ball back is left to
 * the caller.
 */
#include "World.h"

#include <cmath>

#include "Arena.h"

namespace devhost {

void World::placeBallAtCentre()
{
    ballPresent = true;
    ball.location = inArena ? arena::centreSpot : Vector{0.0f, 0.0f, simpleBallRadius};
    ball.velocity = Vector{};
}

namespace {

// Keeps a coordinate within [low, high], turning its velocity back at a wall.
void bounce(float& position, float& velocity, float low, float high)
{
    // The overshoot is dropped: the next frame starts on the limit heading inward, so the velocity
    // is not turned twice.
    if (position < low) {
        position = low;
        velocity = -velocity;
    } else if (position > high) {
        position = high;
        velocity = -velocity;
    }
}

} // namespace

Goal World::moveBall()
{
    if (!ballPresent) {
        return Goal::none;
    }
    if (inArena) {
        return arena::moveBall(ball.location, ball.velocity);
    }
    Vector& p = ball.location;
    Vector& v = ball.velocity;
    p.x = p.x + v.x * frameSeconds;
    p.y = p.y + v.y * frameSeconds;
    p.z = p.z + v.z * frameSeconds;

    const float sideLimit = sideWall - simpleBallRadius;
    bounce(p.x, v.x, -sideLimit, sideLimit);
    bounce(p.z, v.z, simpleBallRadius, ceiling - simpleBallRadius);

    // Uses x and z as the bounces left them. Inside the mouth the centre may pass 5120 - 93 =
    // 5027; drifting out of it beyond there puts the ball back at 5027.
    const bool inGoalMouth = std::fabs(p.x) < goalHalfWidth && p.z < goalHeight;
    if (!inGoalMouth) {
        const float endLimit = endWall - simpleBallRadius;
        bounce(p.y, v.y, -endLimit, endLimit);
        return Goal::none;
    }
    // At y = 5200 the centre is over the line, but a goal needs more than 5213.
    if (p.y > scoredBeyond) {
        return Goal::orangeNet;
    }
    if (p.y < -scoredBeyond) {
        return Goal::blueNet;
    }
    return Goal::none;
}

} // namespace devhost
