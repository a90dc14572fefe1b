#pragma once

// devhost/play/: the game world's commands (PlayCommands) and the host's
// notes on what the module did in play (HostNotes).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../sdk/Host.h"

namespace devhost {

// The host commands that change the game world or show the host's state.
// Each gets the line's words, its name first, and returns the error to
// report: empty when the line did what it asked.
using CommandWords = std::vector<std::string>;

// The most frames one tick line may play: about 2.3 hours of play.
constexpr long long maxTickFrames = 1'000'000;

// What a command says of a line whose words do not fit it: "usage: USAGE"
// and what more there is to say (", with N from 0 to 8"). The script runner
// puts the command's usage from its table in place of USAGE, so that a
// usage is written in one place.
inline constexpr std::string_view usageMark = "usage: USAGE";
inline std::string usageError(std::string_view more = {})
{
    return std::string(usageMark).append(more);
}

std::string matchCommand(Host& host, const CommandWords& words);
std::string ballCommand(Host& host, const CommandWords& words);
std::string carsCommand(Host& host, const CommandWords& words);
// Plays frame after frame until done, or until `stopped` (a stop signal:
// said elsewhere) or `interrupted` (Ctrl-C: said here) is true.
std::string tickCommand(Host& host, const CommandWords& words, const std::function<bool()>& stopped,
                        const std::function<bool()>& interrupted);
// `shoot TEAM KMH [from X Y Z] [at X Z]`: along the ground in the simple
// field; in the arena aimed at a point of the goal line (default: its
// middle, the ball on the ground), from a point (default: the centre spot).
std::string shootCommand(Host& host, const CommandWords& words);
std::string explodeCommand(Host& host, const CommandWords& words);
// `calls`: for a person (`forPeople`, at the console) one call a line, runs
// folded, at most a screenful; in a script the calls on one line, as tests
// compare them. `calls all`: every call kept, one a line, runs folded.
std::string callsCommand(Host& host, const CommandWords& words, bool forPeople);
std::string cvarsCommand(Host& host, const CommandWords& words);
// `moduleLoaded`: false adds a line saying the settings act on nothing.
std::string statusCommand(Host& host, const CommandWords& words, bool moduleLoaded);

} // namespace devhost
