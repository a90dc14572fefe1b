#include <string>

#include "../plugin/Pellorin.h"
#include "../settings/FilterState.h"
#include "SpeedText.h"

// Sets limits from the speed of a goal while a recording switch is on. The
// first rule that holds decides; the whole-lobby switches come first.
void Pellorin::recordGoalSpeed()
{
    std::optional<BallSample> sample = sampleBall(true);
    if (!sample) {
        return;
    }
    const float y = sample->location.y;
    const FilterState flags = filterState; // read once, before any command runs a handler
    const std::string text = speedText(sample->speed);

    const auto issue = [this, &text](const char* prefix) { cvarHost->executeCommand(prefix + text, true); };
    if (flags.recordMinAll) {
        issue("qdrl_min_blue ");
        issue("qdrl_min_orange ");
    } else if (flags.recordMaxAll) {
        issue("qdrl_max_blue ");
        issue("qdrl_max_orange ");
    } else if (y < 0.0f && flags.recordMinOrange) {
        issue("qdrl_min_orange ");
    } else if (y < 0.0f && flags.recordMaxOrange) {
        issue("qdrl_max_orange ");
    } else if (y > 0.0f && flags.recordMinBlue) {
        issue("qdrl_min_blue ");
    } else if (y > 0.0f && flags.recordMaxBlue) {
        issue("qdrl_max_blue ");
    }
}
