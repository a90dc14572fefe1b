// The arena's ball against physics: the closed forms of flight with linear
// drag, the bounce's restitution and friction, the speed cap, the goal's
// mouth and the corner planes; and shots aimed at a point of a goal line.
// The frame stepping (120 a second, velocity first, then position) differs
// from the continuous motion by about g·t·dt/2 in height; each tolerance
// below says where it comes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../devhost/sdk/Arena.h"
#include "../devhost/sdk/FlightForecast.h"
#include "../devhost/sdk/Host.h"
#include "../devhost/sdk/ShotAim.h"
#include "../devhost/sdk/World.h"
#include "../events/BallSampling.h"
#include "support/HostRun.h"
#include "support/ReferenceAim.h"

namespace {

using devhost::Goal;
namespace arena = devhost::arena;

// The game's values, written out here so that the tests do not take them
// from the code they test; and the friction of our bounce model.
constexpr double dt = 1.0 / 120.0;
constexpr double g = 650.0;
constexpr double r = 91.25;
constexpr double restitution = 0.6;
constexpr double friction = 0.35;
constexpr float ballRadius = 91.25f;
constexpr float sideWall = 4096.0f;
constexpr float endWall = 5120.0f;   // the end walls, with the goal lines in them
constexpr float cornerSum = 8064.0f; // the corner planes |x| + |y| = cornerSum
constexpr float goalHalfWidth = 892.755f;
constexpr float goalHeight = 642.775f;
// The continuous drag rate whose effect over one frame is the frame's factor.
const double k = -std::log(1.0 - 0.0305 * dt) / dt;

double length(const Vector& v)
{
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// Linear drag and gravity, from rest at height h: the speed on reaching the
// floor. The distance fallen in time t is (g/k)t - (g/k²)(1 - e^{-kt}).
double impactSpeed(double h)
{
    double low = 0.0, high = 60.0;
    for (int i = 0; i < 200; ++i) {
        const double t = (low + high) / 2.0;
        const double fallen = g / k * t - g / (k * k) * (1.0 - std::exp(-k * t));
        (fallen < h ? low : high) = t;
    }
    return g / k * (1.0 - std::exp(-k * low));
}

// The height a ball thrown straight up at u climbs, with linear drag.
double climb(double u)
{
    return u / k - g / (k * k) * std::log(1.0 + k * u / g);
}

// A ball alone in the arena, frame by frame.
struct Ball {
    Vector p;
    Vector v;
    Goal step() { return arena::moveBall(p, v); }
};

TEST(Arena, FlightMatchesTheClosedFormWithDrag)
{
    struct Case {
        Vector from;
        Vector velocity;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, float(r)}, {0.0f, 1500.0f, 900.0f}},
        {{0.0f, 0.0f, float(r)}, {1000.0f, -1000.0f, 1200.0f}},
        {{0.0f, -4000.0f, 300.0f}, {0.0f, 3000.0f, 400.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.velocity.x) + " " + std::to_string(c.velocity.y) + " " +
                     std::to_string(c.velocity.z));
        // x(t) = x0 + v0/k (1 - e^{-kt});  z(t) = z0 + (v0z + g/k)/k (1 - e^{-kt}) - g t / k.
        const auto at = [&](double t) {
            const double f = (1.0 - std::exp(-k * t)) / k;
            return std::array<double, 3>{c.from.x + c.velocity.x * f, c.from.y + c.velocity.y * f,
                                         c.from.z + (c.velocity.z + g / k) * f - g * t / k};
        };
        // The continuous landing: the centre back down to a radius above the floor.
        double low = 0.1, high = 20.0;
        for (int i = 0; i < 200; ++i) {
            const double t = (low + high) / 2.0;
            (at(t)[2] > r ? low : high) = t;
        }
        const double landing = low;
        const double fallSpeed = -(c.velocity.z + g / k) * std::exp(-k * landing) + g / k;

        Ball ball{c.from, c.velocity};
        int frame = 0;
        while (true) {
            ++frame;
            const float fall = ball.v.z;
            ball.step();
            if (fall < 0.0f && ball.v.z > 0.0f) {
                break; // the first bounce
            }
            const double t = frame * dt;
            const auto expected = at(t);
            // Across the field: the frame's drag factor against e^{-k dt}, a relative
            // k·dt/2 of the way travelled; up and down: the stepping runs g·t·dt/2
            // ahead of the fall.
            EXPECT_NEAR(ball.p.x, expected[0], 1e-3 * std::fabs(expected[0] - c.from.x) + 0.1) << "frame " << frame;
            EXPECT_NEAR(ball.p.y, expected[1], 1e-3 * std::fabs(expected[1] - c.from.y) + 0.1) << "frame " << frame;
            EXPECT_NEAR(ball.p.z, expected[2], g * t * dt / 2.0 + 0.5) << "frame " << frame;
            ASSERT_LT(frame, 2400);
        }
        // Flight time: the bounce shows at the end of the frame the ball met the
        // floor (up to one frame late), and the stepping's lead of g·T·dt/2 in
        // height brings it down earlier by that over the falling speed.
        const double flight = frame * dt;
        const double early = g * landing * dt / 2.0 / fallSpeed;
        EXPECT_GE(flight, landing - early - 1e-6);
        EXPECT_LE(flight, landing + dt + 1e-6);
        // Range: where it met the floor, within what the ball travels in that time difference.
        const auto landed = at(landing);
        const double along = std::hypot(ball.p.x - c.from.x, ball.p.y - c.from.y);
        const double expectedRange = std::hypot(landed[0] - c.from.x, landed[1] - c.from.y);
        const double groundSpeed = std::hypot(c.velocity.x, c.velocity.y) * std::exp(-k * landing);
        EXPECT_NEAR(along, expectedRange, groundSpeed * (dt + early) + 1.0);
    }
}

TEST(Arena, BounceHeightsFallByTheRestitutionSquaredWithDrag)
{
    // Dropped from as high as the ceiling allows. Without drag each bounce
    // would climb 0.6² = 0.36 of the last; drag takes from the fall and the
    // climb, by more the higher they are.
    Ball ball{{0.0f, 0.0f, float(1850.0 + r)}, {}};
    std::vector<double> apexes{1850.0};
    bool rising = false;
    for (int frame = 0; frame < 120 * 30 && apexes.size() < 5; ++frame) {
        ball.step();
        if (ball.v.z > 0.0f) {
            rising = true;
        } else if (rising) {
            rising = false;
            apexes.push_back(ball.p.z - r);
        }
        ASSERT_EQ(ball.p.x, 0.0f);
        ASSERT_EQ(ball.p.y, 0.0f);
    }
    ASSERT_EQ(apexes.size(), 5u);
    for (std::size_t i = 1; i < apexes.size(); ++i) {
        SCOPED_TRACE("bounce " + std::to_string(i));
        const double in = impactSpeed(apexes[i - 1]);
        const double out = restitution * in;
        const double expected = climb(out) / apexes[i - 1];
        // The fall's stepping and the frame's gravity before the bounce each
        // err by up to g·dt on the impact speed, the climb's stepping by g·dt
        // on the rebound: relative errors of the height of 2·g·dt/speed each.
        const double tolerance = 2.0 * g * dt * (2.0 / in + 1.0 / out) * expected;
        EXPECT_NEAR(apexes[i] / apexes[i - 1], expected, tolerance);
        EXPECT_LT(expected, 0.36);
    }
}

TEST(Arena, SpeedIsHeldToTheCap)
{
    const Vector fast[] = {
        {0.0f, 8000.0f, 0.0f},
        {5000.0f, -5000.0f, 5000.0f},
        {0.0f, 0.0f, -6000.0f}, // gravity cannot take it past the cap either
        {-6000.0f, 0.0f, 0.0f},
    };
    for (const Vector& velocity : fast) {
        Ball ball{{0.0f, 0.0f, 1000.0f}, velocity};
        const double before = length(velocity);
        ball.step();
        const double after = length(ball.v);
        // Float rounding of the scaled components: a few parts in ten million.
        EXPECT_LE(after, 6000.0 * (1.0 + 1e-6));
        EXPECT_GE(after, 6000.0 * (1.0 - 1e-3));
        // As the module measures it: never above 216.5 (216 km/h plus its half).
        EXPECT_LE(shotSpeed(ball.v), 216.5f + 1e-4f);
        // The direction is kept, but for the frame's pull of gravity.
        const double along = (double(ball.v.x) * velocity.x + double(ball.v.y) * velocity.y +
                              double(ball.v.z) * velocity.z) / (before * after);
        EXPECT_GT(along, 0.99999);
    }
    // Below the cap only drag slows it.
    Ball slow{{0.0f, 0.0f, 1000.0f}, {0.0f, 3000.0f, 0.0f}};
    slow.step();
    EXPECT_NEAR(slow.v.y, 3000.0 * (1.0 - 0.0305 * dt), 1e-3);
    // The cap alone, as the host may use it on a velocity it is given.
    Vector given{0.0f, 7000.0f, 0.0f};
    arena::holdToCap(given);
    EXPECT_NEAR(given.y, 6000.0f, 1e-3f);
    // An infinite velocity (the host's commands read "inf") is held to the cap
    // along its infinite parts, not turned into not-a-number.
    const float inf = INFINITY;
    const std::array<std::array<Vector, 2>, 3> infinite{{
        {Vector{inf, 0.0f, 0.0f}, Vector{6000.0f, 0.0f, 0.0f}},
        {Vector{-inf, 5.0f, inf}, Vector{-4242.6406f, 0.0f, 4242.6406f}},
        {Vector{0.0f, -inf, 1e30f}, Vector{0.0f, -6000.0f, 0.0f}},
    }};
    for (const auto& [velocity, held] : infinite) {
        Vector v = velocity;
        arena::holdToCap(v);
        EXPECT_NEAR(v.x, held.x, 0.01f);
        EXPECT_NEAR(v.y, held.y, 0.01f);
        EXPECT_NEAR(v.z, held.z, 0.01f);
    }
}

TEST(Arena, AGoalOnlyWhenTheWholeBallIsInsideTheMouth)
{
    const float lineLimit = endWall - ballRadius;
    const float postLimit = goalHalfWidth - ballRadius;
    const float barLimit = goalHeight - ballRadius;
    struct Case {
        const char* what;
        Vector p;
        Vector v;
        Goal goal;
    };
    const Case cases[] = {
        {"straight into the orange net", {0.0f, 4900.0f, 300.0f}, {0.0f, 3000.0f, 0.0f}, Goal::orangeNet},
        {"straight into the blue net", {0.0f, -4900.0f, 300.0f}, {0.0f, -3000.0f, 0.0f}, Goal::blueNet},
        {"just inside the post", {postLimit - 1.0f, 4990.0f, 300.0f}, {0.0f, 3000.0f, 0.0f}, Goal::orangeNet},
        {"just beside the post", {postLimit + 1.0f, 4990.0f, 300.0f}, {0.0f, 3000.0f, 0.0f}, Goal::none},
        {"beside the other post", {-postLimit - 1.0f, -4990.0f, 300.0f}, {0.0f, -3000.0f, 0.0f}, Goal::none},
        {"just under the bar", {0.0f, 4990.0f, barLimit - 1.0f}, {0.0f, 3000.0f, 0.0f}, Goal::orangeNet},
        {"grazing the bar", {0.0f, 4990.0f, barLimit + 1.0f}, {0.0f, 3000.0f, 0.0f}, Goal::none},
        {"over the bar", {0.0f, 4900.0f, 900.0f}, {0.0f, 3000.0f, 0.0f}, Goal::none},
        {"at rest on the goal line", {0.0f, endWall, float(r)}, {}, Goal::none},
        {"at rest with its back on the line", {0.0f, endWall + ballRadius, float(r)}, {},
         Goal::none},
        {"placed past the line above the bar", {0.0f, 5300.0f, 700.0f}, {0.0f, 500.0f, 0.0f}, Goal::none},
        {"placed past the line beside the post", {900.0f, 5300.0f, 200.0f}, {0.0f, 500.0f, 0.0f}, Goal::none},
        {"placed wholly past the line in the mouth", {0.0f, 5212.0f, float(r)}, {}, Goal::orangeNet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ball ball{c.p, c.v};
        Goal goal = Goal::none;
        float yBefore = ball.p.y;
        bool cameBack = false;
        for (int frame = 0; frame < 240 && goal == Goal::none; ++frame) {
            yBefore = ball.p.y;
            goal = ball.step();
            cameBack = cameBack || ball.v.y * c.v.y < 0.0f;
            // A ball outside the mouth never gets its centre past the end wall's plane.
            if (std::fabs(ball.p.x) > postLimit || ball.p.z > barLimit) {
                EXPECT_LE(std::fabs(ball.p.y), lineLimit);
            }
        }
        EXPECT_EQ(goal, c.goal);
        if (goal != Goal::none) {
            // The frame the goal counts is the first with the whole ball past the line.
            EXPECT_GT(std::fabs(ball.p.y), endWall + ballRadius);
            if (c.v.y != 0.0f) {
                EXPECT_LE(std::fabs(yBefore), endWall + ballRadius);
            }
        } else if (c.v.y != 0.0f) {
            EXPECT_TRUE(cameBack);
        }
    }
}

TEST(Arena, CornersAreCutByPlanes)
{
    const double planeLimit = cornerSum - r * std::sqrt(2.0); // on |x| + |y| of the centre
    // Straight at the corner plane: back along its normal at 0.6 of the speed.
    Ball head{{2500.0f, 4400.0f, 600.0f}, {1000.0f, 1000.0f, 0.0f}};
    // Along the side wall: the corner turns it before it can reach the end wall.
    Ball along{{sideWall - ballRadius, 0.0f, float(r)}, {0.0f, 3000.0f, 0.0f}};
    // At 45° to the corner plane: friction takes from the tangential part.
    Ball glance{{3000.0f, 4600.0f, 600.0f}, {1500.0f, 0.0f, 0.0f}};
    double highestY = 0.0;
    for (Ball* ball : {&head, &along, &glance}) {
        for (int frame = 0; frame < 120; ++frame) {
            const Vector before = ball->v;
            ball->step();
            EXPECT_LE(std::fabs(ball->p.x) + std::fabs(ball->p.y), planeLimit + 0.01);
            const double outBefore = (before.x + before.y) / std::sqrt(2.0);
            const double outAfter = (ball->v.x + ball->v.y) / std::sqrt(2.0);
            if (ball != &along && outBefore > 0.0 && outAfter < 0.0) {
                // The bounce, less a frame of drag.
                // The frame's gravity and drag come before the contact.
                const double keep = 1.0 - 0.0305 * dt;
                const double in = outBefore * keep;
                EXPECT_NEAR(outAfter, -restitution * in, 0.01);
                // Along the plane (across it and up): less friction × the normal speed removed.
                const double across = (before.x - before.y) / std::sqrt(2.0) * keep;
                const double up = (before.z - g * dt) * keep;
                const double slideBefore = std::hypot(across, up);
                const double slideAfter = std::hypot((ball->v.x - ball->v.y) / std::sqrt(2.0), ball->v.z);
                const double lost = friction * (1.0 + restitution) * in;
                EXPECT_NEAR(slideAfter, std::max(0.0, slideBefore - lost), 0.01);
            }
            if (ball == &along) {
                highestY = std::max(highestY, double(ball->p.y));
            }
        }
    }
    EXPECT_LT(head.v.x, 0.0f);
    EXPECT_LT(head.v.y, 0.0f);
    // Where the side wall's line of centres meets the corner plane.
    EXPECT_LE(highestY, planeLimit - (sideWall - r) + 0.01);
    EXPECT_LT(highestY, endWall - r - 1000.0);
}

TEST(Arena, EveryCornerSendsABallStraightAtItBackAlongItsNormal)
{
    const double planeLimit = cornerSum - r * std::sqrt(2.0);
    const double keep = 1.0 - 0.0305 * dt;
    for (const float sx : {1.0f, -1.0f}) {
        for (const float sy : {1.0f, -1.0f}) {
            SCOPED_TRACE(std::to_string(sx) + ", " + std::to_string(sy));
            Ball ball{{sx * 2500.0f, sy * 4400.0f, 600.0f}, {sx * 1000.0f, sy * 1000.0f, 0.0f}};
            bool bounced = false;
            for (int frame = 0; frame < 120 && !bounced; ++frame) {
                const Vector before = ball.v;
                ball.step();
                EXPECT_LE(std::fabs(ball.p.x) + std::fabs(ball.p.y), planeLimit + 0.01);
                // Along this corner's outward normal (sx, sy) / √2, and across it.
                const double outBefore = (sx * before.x + sy * before.y) / std::sqrt(2.0);
                const double outAfter = (sx * ball.v.x + sy * ball.v.y) / std::sqrt(2.0);
                const double across = (sy * ball.v.x - sx * ball.v.y) / std::sqrt(2.0);
                if (outAfter < 0.0) {
                    bounced = true;
                    EXPECT_NEAR(outAfter, -restitution * outBefore * keep, 0.01);
                    EXPECT_NEAR(across, 0.0, 0.01) << "the bounce turned the ball aside";
                }
            }
            EXPECT_TRUE(bounced);
        }
    }
}

TEST(Arena, APlacedBallIsPutAtTheNearestPointInside)
{
    const float wallX = sideWall - ballRadius;
    const float wallY = endWall - ballRadius;
    const float net = endWall + 880.0f - ballRadius;
    const float top = 2044.0f - ballRadius;
    const double corner = cornerSum - r * std::sqrt(2.0);
    const double cornerEnd = corner - wallY; // where the corner's line of centres meets the end wall's
    const float huge = 3.0e38f;
    const struct {
        const char* what;
        Vector placed;
        Vector expected;
    } cases[] = {
        {"inside", {100.0f, -200.0f, 300.0f}, {100.0f, -200.0f, 300.0f}},
        {"past a side wall", {1e30f, 10.0f, 500.0f}, {wallX, 10.0f, 500.0f}},
        {"past the other", {-1e30f, -10.0f, 500.0f}, {-wallX, -10.0f, 500.0f}},
        {"under the floor", {0.0f, 0.0f, -1e30f}, {0.0f, 0.0f, ballRadius}},
        {"over the ceiling", {0.0f, 0.0f, huge}, {0.0f, 0.0f, top}},
        {"past an end wall above the bar", {0.0f, 1e30f, 700.0f}, {0.0f, wallY, 700.0f}},
        {"past an end wall beside the post", {-900.0f, -1e30f, 200.0f}, {-900.0f, -wallY, 200.0f}},
        {"behind the mouth", {0.0f, 1e30f, 200.0f}, {0.0f, net, 200.0f}},
        {"behind the other mouth, under the floor", {300.0f, -huge, -huge}, {300.0f, -net, ballRadius}},
        {"far along the field outside the mouth", {1e6f, 1e7f, 100.0f}, {float(cornerEnd), wallY, 100.0f}},
        {"far out at a corner", {-huge, huge, huge}, {-float(corner / 2), float(corner / 2), top}},
        {"just past a corner", {3000.0f, -5000.0f, 200.0f},
         {float((3000.0 - 5000.0 + corner) / 2), -float(corner - (3000.0 - 5000.0 + corner) / 2), 200.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector p = arena::placedInside(c.placed);
        EXPECT_NEAR(p.x, c.expected.x, 0.01);
        EXPECT_NEAR(p.y, c.expected.y, 0.01);
        EXPECT_NEAR(p.z, c.expected.z, 0.01);
        // Played on, the ball stays in the field and scores only from behind a mouth.
        Ball ball{p, {}};
        Goal goal = Goal::none;
        for (int frame = 0; frame < 240 && goal == Goal::none; ++frame) {
            goal = ball.step();
            EXPECT_LE(std::fabs(ball.p.x), wallX + 0.01);
            EXPECT_LE(std::fabs(ball.p.y), net + 0.01);
            EXPECT_GE(ball.p.z, ballRadius - 0.01);
            EXPECT_LE(ball.p.z, top + 0.01);
        }
        EXPECT_EQ(goal != Goal::none, std::fabs(c.expected.y) > endWall + ballRadius);
    }
}

TEST(Arena, ABallRollsAndComesToRest)
{
    // Rolling, the floor's friction slows it by friction·g and drag by k·v:
    // dv/dt = -a - k v stops it after v0/k - (a/k²) ln(1 + k v0 / a).
    const double a = friction * g;
    for (const float speed : {300.0f, 1000.0f, 1800.0f}) {
        SCOPED_TRACE(speed);
        Ball ball{{-3000.0f, 0.0f, float(r)}, {speed, 0.0f, 0.0f}};
        int frame = 0;
        while (ball.v.x != 0.0f && frame < 120 * 60) {
            ball.step();
            ++frame;
            ASSERT_EQ(ball.p.z, float(r)) << "rolling, never hopping";
        }
        const double distance = ball.p.x + 3000.0;
        const double expected = speed / k - a / (k * k) * std::log(1.0 + k * speed / a);
        // Each frame's contact takes friction from the speed after that frame's
        // gravity: within a frame's travel and a part in a thousand.
        EXPECT_NEAR(distance, expected, 1e-3 * expected + speed * dt);
        const double seconds = std::log(1.0 + k * speed / a) / k;
        EXPECT_NEAR(frame * dt, seconds, 2.0 * dt);
    }
    // Thrown, it bounces, rolls and stops for good: then nothing moves it.
    Ball thrown{{0.0f, 0.0f, 500.0f}, {-1200.0f, 900.0f, 1500.0f}};
    int frame = 0;
    while (!(thrown.v.x == 0.0f && thrown.v.y == 0.0f && thrown.v.z == 0.0f) && frame < 120 * 60) {
        thrown.step();
        ++frame;
    }
    ASSERT_LT(frame, 120 * 60) << "still moving after a minute";
    const Vector rest = thrown.p;
    EXPECT_EQ(rest.z, float(r));
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(thrown.step(), Goal::none);
    }
    EXPECT_EQ(thrown.p.x, rest.x);
    EXPECT_EQ(thrown.p.y, rest.y);
    EXPECT_EQ(thrown.p.z, rest.z);
}

// Where the ball's centre crosses the goal line, the path between frames
// being straight; and the goal it scores, if any.
struct LineCrossing {
    bool crossed = false;
    double x = 0.0, z = 0.0;
    int frames = 0;
    Goal goal = Goal::none;
};

LineCrossing shoot(Goal net, Vector from, Vector velocity)
{
    const double line = net == Goal::blueNet ? -endWall : endWall;
    LineCrossing crossing;
    devhost::World world;
    world.inArena = true;
    world.ball.location = from;
    world.ball.velocity = velocity;
    for (int frame = 1; frame <= 120 * 10; ++frame) {
        const Vector before = world.ball.location;
        const Goal goal = world.moveBall();
        const Vector& p = world.ball.location;
        if (!crossing.crossed && (p.y - line) * (before.y - line) <= 0.0 && p.y != before.y) {
            const double part = (line - before.y) / (double(p.y) - before.y);
            crossing = {true, before.x + (p.x - before.x) * part, before.z + (p.z - before.z) * part, frame};
        }
        if (goal != Goal::none) {
            crossing.goal = goal;
            break;
        }
    }
    return crossing;
}

TEST(ShotAim, TheBallCrossesTheGoalLineAtThePoint)
{
    const float postLimit = goalHalfWidth - ballRadius;
    const float barLimit = goalHeight - ballRadius;
    struct Case {
        Goal net;
        float kmh;
        Vector from;
        float x, height;
    };
    const Case cases[] = {
        {Goal::orangeNet, 100.0f, arena::centreSpot, 0.0f, 300.0f},
        {Goal::orangeNet, 216.0f, arena::centreSpot, 0.0f, 120.0f}, // nearly along the ground
        {Goal::blueNet, 80.0f, arena::centreSpot, -500.0f, 400.0f},
        {Goal::blueNet, 150.0f, {2000.0f, -1000.0f, 500.0f}, 600.0f, 500.0f},
        {Goal::orangeNet, 180.0f, {postLimit - 1.0f, 2000.0f, float(r)}, postLimit - 1.0f, barLimit - 40.0f},
        {Goal::orangeNet, 120.0f, {-3000.0f, 2000.0f, float(r)}, 200.0f, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kmh) + " km/h to " + std::to_string(c.x) + ", " + std::to_string(c.height));
        const devhost::ShotAim aim = devhost::aimShot(c.net, c.kmh / 0.036f, c.x, c.height, c.from);
        ASSERT_TRUE(aim.velocity) << aim.error;
        EXPECT_NEAR(length(*aim.velocity), std::min(c.kmh / 0.036, 6000.0), 0.01);
        const LineCrossing crossing = shoot(c.net, c.from, *aim.velocity);
        ASSERT_TRUE(crossing.crossed);
        // Float stepping of positions some thousands of units long: a hundredth of a unit.
        EXPECT_NEAR(crossing.x, c.x, 0.05);
        EXPECT_NEAR(crossing.z, c.height, 0.05);
        EXPECT_EQ(crossing.frames, aim.frames);
        EXPECT_EQ(crossing.goal, c.net) << "every point here lets the whole ball through the mouth";
    }
}

TEST(ShotAim, TheLowerOfTheTwoPaths)
{
    // Both paths reach the point; the lower one leaves at the smaller angle.
    const devhost::ShotAim aim = devhost::aimShot(Goal::orangeNet, 3000.0f, 0.0f, 300.0f);
    ASSERT_TRUE(aim.velocity) << aim.error;
    const double elevation = std::asin(aim.velocity->z / length(*aim.velocity));
    EXPECT_GT(elevation, 0.0);
    // Without drag the two paths to (5120, 300 - r above the start) at 3000 units/s
    // leave at atan((v² ∓ sqrt(v⁴ - g(g D² + 2 h v²))) / (g D)); drag raises both a little.
    const double v = 3000.0, D = endWall, h = 300.0 - r;
    const double root = std::sqrt(v * v * v * v - g * (g * D * D + 2.0 * h * v * v));
    const double low = std::atan((v * v - root) / (g * D)), high = std::atan((v * v + root) / (g * D));
    EXPECT_GT(elevation, low);
    EXPECT_LT(elevation, (low + high) / 2.0);
}

TEST(ShotAim, OutOfReachNamesTheSpeedNeeded)
{
    struct Case {
        float x, height;
    };
    for (const Case c : {Case{0.0f, 200.0f}, Case{600.0f, 1500.0f}}) {
        SCOPED_TRACE(c.height);
        const devhost::ShotAim aim = devhost::aimShot(Goal::orangeNet, 60.0f / 0.036f, c.x, c.height);
        ASSERT_FALSE(aim.velocity);
        ASSERT_GT(aim.speedNeeded, 0.0f);
        char kmh[32];
        std::snprintf(kmh, sizeof kmh, "%.1f", std::ceil(aim.speedNeeded * 0.036 * 10.0) / 10.0);
        EXPECT_EQ(aim.error, std::string("the point is out of reach at this speed: it needs at least ") + kmh + " km/h");
        // The speed named reaches it, and a little less does not.
        EXPECT_TRUE(devhost::aimShot(Goal::orangeNet, aim.speedNeeded, c.x, c.height).velocity);
        EXPECT_FALSE(devhost::aimShot(Goal::orangeNet, aim.speedNeeded * 0.999f, c.x, c.height).velocity);
        // Physics: without drag the least speed to a point D away and h up is
        // sqrt(g (h + sqrt(h² + D²))); drag over a flight of some 3 s asks at
        // most e^{3k} ≈ 10 % more.
        const double D = std::hypot(c.x, endWall), h = c.height - r;
        const double vacuum = std::sqrt(g * (h + std::sqrt(h * h + D * D)));
        EXPECT_GT(aim.speedNeeded, vacuum);
        EXPECT_LT(aim.speedNeeded, vacuum * std::exp(3.0 * k));
    }
}

TEST(ShotAim, AShotOutOfReachIsDecidedWithinABudgetOfFrames)
{
    // The frames flown are the aim's cost, the same on every machine (some
    // tens of nanoseconds each). The first search, scanning every speed, flew
    // up to about 930,000 for these; this budget keeps any search from more.
    // The forecast flies some 10,000 (EveryAimIsDecidedInAFewThousandFrames
    // holds it there).
    constexpr int budget = 1'000'000;
    struct Case {
        float kmh;
        Vector from;
        float x, height;
    };
    const Case cases[] = {
        {60.0f, arena::centreSpot, 0.0f, 91.25f},             // too slow to reach the line along the ground
        {60.0f, arena::centreSpot, 600.0f, 1500.0f},          // too slow to climb so high
        {150.0f, {0.0f, -4900.0f, 91.25f}, 0.0f, 1952.0f},    // the whole field to the ceiling's height
        {20.0f, {2000.0f, -3000.0f, 500.0f}, -2000.0f, 300.0f}, // from far off at a walking pace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kmh) + " km/h to " + std::to_string(c.x) + ", " + std::to_string(c.height));
        const devhost::ShotAim aim = devhost::aimShot(Goal::orangeNet, c.kmh / 0.036f, c.x, c.height, c.from);
        ASSERT_FALSE(aim.velocity);
        EXPECT_LT(aim.framesFlown, budget);
    }
}

TEST(ShotAim, RefusesWhatCannotBeAimed)
{
    struct Case {
        float speed;
        Vector from;
        float x, height;
        const char* error;
    };
    const Case cases[] = {
        {0.0f, arena::centreSpot, 0.0f, 300.0f, "the speed must be a finite number above 0"},
        {-100.0f, arena::centreSpot, 0.0f, 300.0f, "the speed must be a finite number above 0"},
        {NAN, arena::centreSpot, 0.0f, 300.0f, "the speed must be a finite number above 0"},
        {INFINITY, arena::centreSpot, 0.0f, 300.0f, "the speed must be a finite number above 0"},
        {3000.0f, {0.0f, 0.0f, 50.0f}, 0.0f, 300.0f,
         "the ball must start inside the field, its centre a radius (91.25) from every surface"},
        {3000.0f, {0.0f, 5100.0f, 200.0f}, 0.0f, 300.0f,
         "the ball must start inside the field, its centre a radius (91.25) from every surface"},
        {3000.0f, arena::centreSpot, 3000.0f, 300.0f, "x must be from -2944 to 2944, the goal line between the corners"},
        {3000.0f, arena::centreSpot, 0.0f, 90.0f,
         "the height of the ball's centre must be from 91.25 to 1952.75"},
        {3000.0f, arena::centreSpot, 0.0f, 2000.0f,
         "the height of the ball's centre must be from 91.25 to 1952.75"},
    };
    for (const Case& c : cases) {
        const devhost::ShotAim aim = devhost::aimShot(Goal::orangeNet, c.speed, c.x, c.height, c.from);
        EXPECT_FALSE(aim.velocity);
        EXPECT_EQ(aim.error, c.error);
    }
}

// What an aim answers.
enum class Verdict { reaches, tooSlow, beyondTheCap };

const char* verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::reaches:
        return "reaches";
    case Verdict::tooSlow:
        return "out of reach at this speed";
    case Verdict::beyondTheCap:
        return "out of reach even at the cap";
    }
    return "?";
}

Verdict verdictOf(const devhost::ShotAim& aim)
{
    if (aim.velocity) {
        return Verdict::reaches;
    }
    return aim.speedNeeded > 0.0f ? Verdict::tooSlow : Verdict::beyondTheCap;
}

double elevationOf(const Vector& v)
{
    return std::atan2(double(v.z), std::hypot(double(v.x), double(v.y)));
}

// Where the centre crosses the goal line in free flight, stepped as the
// arena flies the ball (points outside the mouth are aimed at as if the end
// wall were not there); the path between frames is straight.
LineCrossing freeFlight(Goal net, Vector p, Vector v)
{
    const double line = net == Goal::blueNet ? -endWall : endWall;
    for (int frame = 1; frame <= 120 * 60; ++frame) {
        const Vector before = p;
        arena::flyFrame(p, v);
        if ((p.y - line) * (before.y - line) <= 0.0 && p.y != before.y) {
            const double part = (line - before.y) / (double(p.y) - before.y);
            return {true, before.x + (p.x - before.x) * part, before.z + (p.z - before.z) * part, frame};
        }
    }
    return {};
}

// Aims of every kind, from several starts: the points near the posts, high
// and low, in reach and not.
struct AimCase {
    const char* what;
    Goal net;
    float kmh;
    Vector from;
    float x, height;
    Verdict verdict;
};

constexpr float postLimit = goalHalfWidth - ballRadius;
constexpr float barLimit = goalHeight - ballRadius;
constexpr float highestCentre = 2044.0f - ballRadius;

const AimCase aimCases[] = {
    {"centre to the middle", Goal::orangeNet, 100.0f, arena::centreSpot, 0.0f, 300.0f, Verdict::reaches},
    {"at the cap, nearly along the ground", Goal::orangeNet, 216.0f, arena::centreSpot, 0.0f, 120.0f, Verdict::reaches},
    {"above the cap, held to it", Goal::orangeNet, 400.0f, arena::centreSpot, -300.0f, 400.0f, Verdict::reaches},
    {"to the blue net, off centre", Goal::blueNet, 80.0f, arena::centreSpot, -500.0f, 400.0f, Verdict::reaches},
    {"from the air, to the blue net", Goal::blueNet, 150.0f, {2000.0f, -1000.0f, 500.0f}, 600.0f, 500.0f, Verdict::reaches},
    {"beside the post, under the bar", Goal::orangeNet, 180.0f, {postLimit - 1.0f, 2000.0f, ballRadius},
     postLimit - 1.0f, barLimit - 40.0f, Verdict::reaches},
    {"across, from a side", Goal::orangeNet, 120.0f, {-3000.0f, 2000.0f, ballRadius}, 200.0f, 200.0f, Verdict::reaches},
    {"high on the end wall", Goal::orangeNet, 150.0f, arena::centreSpot, 0.0f, 1800.0f, Verdict::reaches},
    {"down from under the ceiling at the cap", Goal::orangeNet, 216.0f, {0.0f, 0.0f, 1900.0f}, 0.0f, ballRadius,
     Verdict::reaches},
    {"down from under the ceiling, slow", Goal::orangeNet, 60.0f, {0.0f, 2000.0f, 1900.0f}, 300.0f, 200.0f,
     Verdict::reaches},
    {"along the floor at the cap, the whole field", Goal::orangeNet, 216.0f, {0.0f, -4900.0f, ballRadius}, 0.0f,
     ballRadius, Verdict::reaches},
    {"a lob from close in", Goal::orangeNet, 50.0f, {0.0f, 4500.0f, ballRadius}, 800.0f, 600.0f, Verdict::reaches},
    {"too slow along the ground", Goal::orangeNet, 60.0f, arena::centreSpot, 0.0f, ballRadius, Verdict::tooSlow},
    {"too slow to the middle", Goal::orangeNet, 60.0f, arena::centreSpot, 0.0f, 200.0f, Verdict::tooSlow},
    {"too slow to climb so high", Goal::orangeNet, 60.0f, arena::centreSpot, 600.0f, 1500.0f, Verdict::tooSlow},
    {"a walking pace from far off", Goal::orangeNet, 20.0f, {2000.0f, -3000.0f, 500.0f}, -2000.0f, 300.0f,
     Verdict::tooSlow},
    {"too slow to the far post of the blue net", Goal::blueNet, 70.0f, {1000.0f, 3000.0f, 1500.0f}, -postLimit,
     barLimit, Verdict::tooSlow},
    {"the whole field under the ceiling, not fast enough", Goal::orangeNet, 120.0f, {0.0f, -4900.0f, ballRadius},
     0.0f, 1700.0f, Verdict::tooSlow},
    {"the ceiling's height across the whole field", Goal::orangeNet, 150.0f, {0.0f, -4900.0f, ballRadius}, 0.0f,
     highestCentre - 0.75f, Verdict::tooSlow},
    // At the very ceiling's height a path must still be rising at the line:
    // the slowest such path is the one that tops out on it.
    {"the ceiling's very height from far off", Goal::orangeNet, 100.0f, {0.0f, -4000.0f, ballRadius}, 0.0f,
     highestCentre, Verdict::tooSlow},
    {"the ceiling's very height, from the air to the blue net", Goal::blueNet, 100.0f, {0.0f, 2000.0f, 500.0f},
     800.0f, highestCentre, Verdict::tooSlow},
    {"the ceiling's very height from close in", Goal::orangeNet, 100.0f, arena::centreSpot, 0.0f, highestCentre,
     Verdict::reaches},
    // Level with the ceiling, or down from it: every path must climb first.
    {"along the ceiling", Goal::orangeNet, 100.0f, {0.0f, 0.0f, highestCentre - 0.75f}, 0.0f, highestCentre,
     Verdict::beyondTheCap},
    {"down from the ceiling in a corner", Goal::orangeNet, 150.0f, {-2900.0f, -4800.0f, highestCentre}, 2900.0f,
     1900.0f, Verdict::beyondTheCap},
};

TEST(FlightForecast, ItsPathsCrossTheLineWhereTheArenaTakesThem)
{
    // The forecast is the flight in closed form without the float rounding:
    // a ball launched at its elevation and stepped by the arena crosses the
    // line within a hundredth of a unit; a speed a little under its
    // least has no path, and even its best path falls short when flown.
    struct Case {
        float fromY, fromZ; // the shot goes up the field's middle to the orange net
        float height;
        float kmh;
    };
    const Case cases[] = {
        {0.0f, float(r), 300.0f, 100.0f},   {0.0f, float(r), 300.0f, 216.0f}, {-4900.0f, float(r), 1700.0f, 160.0f},
        {3000.0f, 1500.0f, 200.0f, 50.0f},  {4000.0f, 1900.0f, float(r), 216.0f}, // down through the cap
        {-2000.0f, 600.0f, 1000.0f, 120.0f},
    };
    const float highest = 2044.0f - ballRadius;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromY) + " " + std::to_string(c.fromZ) + " to " + std::to_string(c.height));
        const devhost::FlightForecast forecast(endWall - c.fromY, c.fromZ, c.height, highest, 120 * 60);
        const Vector from{0.0f, c.fromY, c.fromZ};
        const auto launch = [](double speed, double elevation) {
            return Vector{0.0f, float(speed * std::cos(elevation)), float(speed * std::sin(elevation))};
        };
        const double speed = c.kmh / 0.036;
        const std::optional<double> elevation = forecast.lowerElevation(speed);
        ASSERT_TRUE(elevation);
        const LineCrossing crossing = freeFlight(Goal::orangeNet, from, launch(speed, *elevation));
        ASSERT_TRUE(crossing.crossed);
        // Measured: at most 0.007 off; 0.6 for the shot down through the cap,
        // which the forecast leaves out (the cap holds the ball back, and it
        // arrives higher).
        EXPECT_NEAR(crossing.z, c.height, c.fromZ > 1800.0f ? 1.0 : 0.02);

        const double tooSlow = forecast.leastSpeed() * 0.999;
        if (forecast.lowerElevation(tooSlow)) {
            continue; // the least speed is the ceiling's: slower paths pass the point higher up
        }
        const double best = forecast.bestElevation(tooSlow, 0.0, 1.5);
        const LineCrossing bestCrossing = freeFlight(Goal::orangeNet, from, launch(tooSlow, best));
        EXPECT_LT(bestCrossing.crossed ? bestCrossing.z : 0.0, c.height);
        for (const double nearBy : {best - 0.01, best + 0.01}) {
            const LineCrossing other = freeFlight(Goal::orangeNet, from, launch(tooSlow, nearBy));
            EXPECT_LE(other.crossed ? other.z : 0.0, bestCrossing.z) << "the best path arrives highest";
        }
    }
}

TEST(ShotAim, TheForecastAimAnswersAsTheScanningAimDid)
{
    // The scanning aim flew every elevation a quarter of a degree apart and
    // halved the speed between the shot's and the cap: slow, and trusted.
    for (const AimCase& c : aimCases) {
        SCOPED_TRACE(c.what);
        const float speed = c.kmh / 0.036f;
        const devhost::ShotAim before = reference::aimShot(c.net, speed, c.x, c.height, c.from);
        const devhost::ShotAim now = devhost::aimShot(c.net, speed, c.x, c.height, c.from);
        ASSERT_STREQ(verdictName(verdictOf(before)), verdictName(c.verdict)) << before.error;
        ASSERT_STREQ(verdictName(verdictOf(now)), verdictName(c.verdict)) << now.error;
        if (now.velocity) {
            EXPECT_NEAR(length(*now.velocity), std::min(c.kmh / 0.036, 6000.0), 0.01);
            const LineCrossing crossing = freeFlight(c.net, c.from, *now.velocity);
            ASSERT_TRUE(crossing.crossed);
            EXPECT_NEAR(crossing.x, c.x, 0.05);
            EXPECT_NEAR(crossing.z, c.height, 0.05);
            EXPECT_EQ(crossing.frames, now.frames);
            // The same path: the lower one, to where the float launch velocity
            // and the stepping's rounding blur it.
            EXPECT_NEAR(elevationOf(*now.velocity), elevationOf(*before.velocity), 1e-5);
            continue;
        }
        EXPECT_EQ(now.error.substr(0, now.error.find(':')), before.error.substr(0, before.error.find(':')));
        if (c.verdict == Verdict::beyondTheCap) {
            EXPECT_EQ(now.error, before.error);
            EXPECT_FALSE(devhost::aimShot(c.net, 6000.0f, c.x, c.height, c.from).velocity);
            continue;
        }
        // Both to a hundredth of a km/h above the least speed, said to a tenth.
        EXPECT_NEAR(now.speedNeeded * 0.036, before.speedNeeded * 0.036, 0.02);
        EXPECT_TRUE(devhost::aimShot(c.net, now.speedNeeded, c.x, c.height, c.from).velocity);
        EXPECT_FALSE(devhost::aimShot(c.net, now.speedNeeded - 0.02f / 0.036f, c.x, c.height, c.from).velocity);
        const float named = std::stof(now.error.substr(now.error.rfind("least ") + 6));
        EXPECT_TRUE(devhost::aimShot(c.net, named / 0.036f, c.x, c.height, c.from).velocity) << "the speed named";
    }
}

TEST(ShotAim, EveryAimIsDecidedInAFewThousandFrames)
{
    // The frames flown are an aim's cost, the same on every machine (10 to 15
    // ns each). For these aims the scanning aim flew 4,600 to 36,000 frames
    // in reach and 370,000 to 930,000 out of reach at the speed (up to some
    // 15 ms). The forecast puts the search within a ten-thousandth of a
    // radian and a few thousandths of a km/h of the answer, and a few dozen
    // flights confirm it; a speed the search for the speed needed tries is
    // settled by the first flight under the ceiling that arrives high enough.
    // 1,500 to 6,200 frames in reach, 1,800 to 4,800 out of reach, up to
    // 20,300 for a point at the very ceiling's height, where the forecast's
    // least speed is some 0.1 to 0.4 km/h low (at most about 0.3 ms). The
    // budgets leave room for a forecast a little off, not for a search that
    // scans again.
    constexpr int inReachBudget = 10'000;
    constexpr int outOfReachBudget = 25'000;
    for (const AimCase& c : aimCases) {
        SCOPED_TRACE(c.what);
        const devhost::ShotAim aim = devhost::aimShot(c.net, c.kmh / 0.036f, c.x, c.height, c.from);
        EXPECT_LE(aim.framesFlown, aim.velocity ? inReachBudget : outOfReachBudget);
    }
}

TEST(ArenaHost, TheHostPlaysInTheArenaWhenAsked)
{
    std::ostringstream console;
    devhost::Host simple(console, {});
    EXPECT_FALSE(simple.world().inArena);
    EXPECT_EQ(simple.world().ball.location.z, devhost::World::simpleBallRadius);
    devhost::Host host(console, {.arena = true});
    EXPECT_TRUE(host.world().inArena);
    EXPECT_EQ(host.world().ball.location.z, ballRadius);
    // Resetting play keeps the choice.
    host.world().ball.location.y = 100.0f;
    host.resetPlay();
    EXPECT_TRUE(host.world().inArena);
    EXPECT_EQ(host.world().ball.location.y, 0.0f);
    // A ball in the air falls; in the simple world it would fly on level.
    host.world().ball.location = Vector{0.0f, 0.0f, 500.0f};
    host.tick();
    EXPECT_LT(host.world().ball.velocity.z, 0.0f);
}

TEST(ArenaHost, TheModuleJudgesAShotAtTheCapAndItsRebound)
{
    // The real module in the arena, a restart keeping it there: a shot held
    // to the cap is never above a maximum of 220, so it scores; a maximum of
    // 200 turns it back.
    for (const char* maximum : {"220", "200"}) {
        SCOPED_TRACE(maximum);
        devhost::SessionOptions options;
        options.modulePath = modulePath();
        options.host.arena = true;
        InProcessHost run(options);
        ASSERT_TRUE(run.runner.start()) << run.err.str();
        run.runner.runLine("restart");
        devhost::Host& host = run.runner.host();
        ASSERT_TRUE(host.world().inArena);
        for (const std::string& line : {std::string("qdrl_enabled 1"), std::string("qdrl_blue 1"), std::string("qdrl_max_blue ") + maximum}) {
            run.runner.runLine(line);
        }
        const devhost::ShotAim aim = devhost::aimShot(Goal::orangeNet, 250.0f / 0.036f, 0.0f, 300.0f);
        ASSERT_TRUE(aim.velocity) << aim.error;
        host.world().placeBallAtCentre();
        host.world().ball.velocity = *aim.velocity;
        host.clearSeen();
        for (int frame = 0; frame < 120 * 4 && host.seen().goals.empty(); ++frame) {
            host.tick();
        }
        const std::string orangeLine = "shot taken at orange net ";
        ASSERT_EQ(host.seen().firstLogged.at(0).rfind(orangeLine, 0), 0u) << "judged past qdrl_back_wall";
        for (const auto& [line, count] : host.seen().logCounts) {
            ASSERT_EQ(line.rfind("shot taken at ", 0), 0u) << line;
            EXPECT_LE(std::stof(line.substr(line.rfind(' ') + 1)), 216.5f) << line;
        }
        const auto orangeGoals = std::count(host.seen().goals.begin(), host.seen().goals.end(), Goal::orangeNet);
        if (std::string(maximum) == "220") {
            EXPECT_EQ(orangeGoals, 1);
        } else {
            // Turned back at some 210 km/h, it may well fly the field (it does, aimed
            // at the middle), but it never scores where it was turned back.
            EXPECT_EQ(orangeGoals, 0);
            std::size_t orangeLines = 0;
            for (const auto& [line, count] : host.seen().logCounts) {
                orangeLines += line.rfind(orangeLine, 0) == 0 ? count : 0;
            }
            EXPECT_EQ(orangeLines, 1u) << "turned back at the first judgement";
        }
        EXPECT_TRUE(run.err.str().empty()) << run.err.str();
    }
}

} // namespace
