/*
 * Takes one reading of the ball on a car input event, logs a shot that is past a back wall line
 * and still moving outward, and sends it back if the filter for that net is on and the speed is
 * outside its limits. The test, the log line and the reversal all use that one reading.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "../plugin/Pellorin.h"
#include "../settings/FilterState.h"
#include "SpeedText.h"

namespace {

bool outside(float speed, float min, float max)
{
    // A speed equal to a limit is allowed. With min above max every speed but NaN is outside; NaN
    // fails both comparisons and counts as inside.
    return min > speed || speed > max;
}

// The line is built in one allocation: it runs on every event while a shot
// is in the zone.
void logShot(CVarManagerWrapper& console, std::string_view prefix, float speed)
{
    char text[speedTextCapacity];
    char* const end = writeSpeedText(text, speed);
    std::string line;
    line.reserve(prefix.size() + static_cast<std::size_t>(end - text));
    line.append(prefix).append(text, end);
    console.log(std::move(line));
}

void reverseAlongField(BallSample& sample)
{
    const Vector v = sample.velocity;
    sample.ball.SetVelocity(Vector{v.x, -v.y, v.z});
}

} // namespace

void Pellorin::filterShot(CarWrapper)
{
    std::optional<BallSample> sample = sampleBall(false);
    if (!sample) {
        return;
    }
    const std::int32_t backWall = filterState.backWall;
    const float w = static_cast<float>(backWall);
    // Negated in 64 bits: the lowest 32-bit value has no 32-bit negation.
    const float minusW = static_cast<float>(-static_cast<std::int64_t>(backWall));

    // The direction test keeps a reversed shot from being turned again: with backWall 5000, a ball
    // at y 5100 moving at 1000 leaves at -1000 and no longer matches.
    if (sample->location.y > w && sample->velocity.y > 0.0f) {
        logShot(*cvarHost, "shot taken at orange net ", sample->speed);
        if (filterState.blueFilterOn && outside(sample->speed, filterState.minBlue, filterState.maxBlue)) {
            reverseAlongField(*sample);
        }
    } else if (sample->location.y < minusW && sample->velocity.y < 0.0f) {
        logShot(*cvarHost, "shot taken at blue net ", sample->speed);
        if (filterState.orangeFilterOn && outside(sample->speed, filterState.minOrange, filterState.maxOrange)) {
            reverseAlongField(*sample);
        }
    }
}
