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

// The sample is built in the caller's result, on every car input event.
std::optional<BallSample> Pellorin::sampleBall(bool reportMissingBall)
{
    std::optional<BallSample> sample;
    ServerWrapper server = getLocalServer();
    if (!server) {
        return sample;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        if (reportMissingBall) {
            cvarHost->log("null ball");
        }
        return sample;
    }
    BallSample& reading = sample.emplace(BallSample{server, ball, {}, {}, 0.0f});
    reading.location = ball.GetLocation();
    reading.velocity = ball.GetVelocity();
    reading.speed = shotSpeed(reading.velocity);
    return sample;
}
