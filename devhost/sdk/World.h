#pragma once

#include <array>

#include "../../host/Vector.h"

namespace devhost {

class Host;

enum class MatchKind { local, online, none, missing };

// The objects a game handle points at. Each knows its host, so an SDK call
// on a handle needs no lookup.
struct Actor {
    Host* host = nullptr;
    Vector location;
    Vector velocity;
};

struct Match {
    Host* host = nullptr;
};

enum class Goal { none, orangeNet, blueNet };

// The match: by default a simple field, a ball moving in straight lines
// between walls that turn it back without loss; in the arena, the game's
// field and ball (Arena.h). Cars only raise input events.
struct World {
    static constexpr int maxCars = 8;
    static constexpr float frameSeconds = 1.0f / 120.0f;
    // The simple field, in round figures near the game's (Arena.h has the game's own).
    // 93, not the game's 91.25: the simple field's stories and outputs are written in it.
    static constexpr float simpleBallRadius = 93.0f;
    static constexpr float sideWall = 4096.0f;
    static constexpr float ceiling = 2044.0f;
    static constexpr float endWall = 5120.0f; // and the goal line in it
    static constexpr float goalHalfWidth = 893.0f;
    static constexpr float goalHeight = 643.0f;
    // A goal: the ball's centre past this, the whole ball past the goal line.
    static constexpr float scoredBeyond = endWall + simpleBallRadius;

    bool inArena = false; // the game's field and ball in place of the simple field
    MatchKind match = MatchKind::local;
    Match server;
    bool ballPresent = true;
    Actor ball;
    std::array<Actor, maxCars> cars;
    int carCount = 1;

    // The centre spot, the ball at rest on the ground.
    void placeBallAtCentre();
    // Moves the ball one frame; tells whether it crossed a goal line.
    Goal moveBall();
};

} // namespace devhost
