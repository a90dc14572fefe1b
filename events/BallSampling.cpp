#include "BallSampling.h"

#include <cmath>

#include "../plugin/Pellorin.h"

float shotSpeed(Vector velocity)
{
    float sum = velocity.x * velocity.x + velocity.y * velocity.y;
    sum = sum + velocity.z * velocity.z;
    const float length = std::sqrt(sum);
    const float kmh = length * 0.036f;
    return kmh + 0.5f;
}

// The match, only in a local game; an online match is refused.
ServerWrapper Pellorin::getLocalServer()
{
    if (gameHost->IsInOnlineGame()) {
        cvarHost->log("null server");
        return ServerWrapper(0);
    }
    if (!gameHost->IsInGame()) {
        return ServerWrapper(0);
    }
    ServerWrapper server = gameHost->GetGameEventAsServer();
    if (!server) {
        cvarHost->log("null server");
        return ServerWrapper(0);
    }
    return server;
}

std::optional<BallSample> Pellorin::sampleBall(bool reportMissingBall)
{
    ServerWrapper server = getLocalServer();
    if (!server) {
        return std::nullopt;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        if (reportMissingBall) {
            cvarHost->log("null ball");
        }
        return std::nullopt;
    }
    const Vector location = ball.GetLocation();
    const Vector velocity = ball.GetVelocity();
    return BallSample{server, ball, location, velocity, shotSpeed(velocity)};
}
