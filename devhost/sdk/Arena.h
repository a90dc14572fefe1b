#pragma once

#include "../../host/Vector.h"

namespace devhost {

enum class Goal;

// The game's field and ball, in the game's units (1 unit = 1 cm, y along the
// field, z up), for a match that plays like the game's: gravity, air drag,
// soft bounces, the speed cap and the goal's real mouth.
namespace arena {

constexpr float frameSeconds = 1.0f / 120.0f;

// The field: side walls, end walls (the goal lines lie in them), floor,
// ceiling, and the corners cut by the planes |x| + |y| = cornerSum.
constexpr float sideWall = 4096.0f;
constexpr float endWall = 5120.0f; // and the goal line in it
constexpr float ceiling = 2044.0f;
constexpr float cornerSum = 8064.0f;
// Each goal: a box behind its mouth in the end wall.
constexpr float goalHalfWidth = 892.755f; // the posts at |x| = goalHalfWidth
constexpr float goalHeight = 642.775f;    // the crossbar's underside
constexpr float goalDepth = 880.0f;

// The ball: the game's, 91.25 (the simple field keeps its round 93, World::simpleBallRadius).
constexpr float ballRadius = 91.25f;
constexpr float gravity = 650.0f;  // units/s², downward
constexpr float dragPerSecond = 0.0305f; // each frame the velocity keeps 1 - dragPerSecond × frameSeconds
constexpr float speedCap = 6000.0f;     // units/s: 216 km/h
constexpr float restitution = 0.6f;     // the part of the normal velocity a bounce gives back
constexpr float friction = 0.35f;       // tangential speed lost per unit of normal speed a contact removes
constexpr float restingSpeed = 25.0f;   // a rebound slower than this is dropped: the ball stays on the surface

// A frame of flight in figures: the speed gravity takes from the upward part,
// and the share of the velocity the drag leaves.
constexpr float gravityPerFrame = gravity * frameSeconds;
constexpr float dragKeep = 1.0f - dragPerSecond * frameSeconds;

// Scales a velocity faster than the speed cap down to it, keeping its direction
// (that of its infinite parts, when it has any).
void holdToCap(Vector& velocity);

// One frame of flight, touching nothing: gravity, then drag, then the cap
// change the velocity, and the ball moves a frame at the new velocity.
void flyFrame(Vector& location, Vector& velocity);

// One frame of the ball: flight, then contact with every surface it reached.
// A goal when the whole ball is past a goal line inside the mouth.
Goal moveBall(Vector& location, Vector& velocity);

// The ball with its centre here is wholly inside the field (not in a goal).
bool insideField(const Vector& centre);

// Where a ball placed with its centre here is put: the nearest point where
// its centre may be inside the field, or inside the goal when it lies past
// a goal line behind the mouth. Exact for any finite coordinates (computed
// in double precision from the field's shape, never by moving the ball
// back along a normal by its depth, which loses it beside huge numbers).
Vector placedInside(const Vector& centre);

// The centre spot, the ball resting on the ground.
constexpr Vector centreSpot{0.0f, 0.0f, ballRadius};

} // namespace arena

} // namespace devhost
