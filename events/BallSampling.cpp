#include "BallSampling.h"

#include "../plugin/Pellorin.h"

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
