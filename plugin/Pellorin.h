#pragma once

#include <memory>
#include <optional>

#include "../events/BallSampling.h"
#include "host/BakkesModPlugin.h"

// The plug-in: it adds no fields to its base, only the operations the host's
// callbacks reach.
class Pellorin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override;

    ServerWrapper getLocalServer();
    std::optional<BallSample> sampleBall(bool reportMissingBall);
    void filterShot(CarWrapper car);
    void recordGoalSpeed();
};

static_assert(sizeof(Pellorin) == sizeof(BakkesMod::Plugin::BakkesModPlugin));

extern std::shared_ptr<Pellorin> pluginInstance;
extern std::shared_ptr<CVarManagerWrapper> globalCvarManager;
