#pragma once

#include "host/ActorWrapper.h"
#include "host/Vector.h"

// One reading of the ball, made at the start of an event callback. Members
// are released in reverse order: the ball before the match.
struct BallSample {
    ServerWrapper server;
    BallWrapper ball;
    Vector location;
    Vector velocity;
    float speed;
};

// The ball's speed in km/h plus one half, in single precision: every product
// and sum is rounded to float on its own.
float shotSpeed(Vector velocity);
