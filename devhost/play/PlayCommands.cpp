/*
 * Carries out the commands that set up the match, ball and cars, play frames, shoot, and print the
 * host's state. Each one checks the words of its line before it changes or prints anything, and
 * returns an error text, or an empty one on success. The state they work on is reached through the
 * Host, and nothing is kept here between commands, so a refused line leaves the world as it was.
 */
#include "PlayCommands.h"

#include <cmath>
#include <limits>

#include "../sdk/Arena.h"
#include "../sdk/NumberText.h"
#include "../sdk/ShotAim.h"

namespace devhost {

namespace {

std::string vectorText(const Vector& v)
{
    return floatText(v.x) + " " + floatText(v.y) + " " + floatText(v.z);
}

// The `count` numbers from words[first] on into `numbers`; empty, or the
// error `command` reports (a number that cannot be read, or too few words).
std::string readNumbers(const std::string& command, const CommandWords& words, std::size_t first, std::size_t count,
                        float* numbers)
{
    // `first` must be at least 1, as the error names the word before the numbers: `shoot blue 100
    // at 5` has five words, 4 + 2 is more, and the answer is "shoot: at needs 2 numbers". Words
    // after the last number are not looked at; the caller has to deal with them.
    if (first + count > words.size()) {
        return command + ": " + words[first - 1] + " needs " + std::to_string(count) + " numbers";
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string problem;
        const std::optional<float> number = readFloat(words[first + i], problem);
        if (!number) {
            return command + ": " + problem;
        }
        // When a later word fails, the numbers before it are already stored, so a caller must not
        // use the array after an error.
        numbers[i] = *number;
    }
    return {};
}

} // namespace

std::string matchCommand(Host& host, const CommandWords& words)
{
    const std::string kind = words.size() == 2 ? words[1] : "";
    World& world = host.world();
    if (kind == "local") {
        world.match = MatchKind::local;
    } else if (kind == "online") {
        world.match = MatchKind::online;
    } else if (kind == "none") {
        world.match = MatchKind::none;
    } else if (kind == "missing") {
        world.match = MatchKind::missing;
    } else {
        return usageError();
    }
    return {};
}

std::string ballCommand(Host& host, const CommandWords& words)
{
    World& world = host.world();
    if (words.size() == 1) {
        host.print(world.ballPresent ? "ball at " + vectorText(world.ball.location) + " moving " +
                                           vectorText(world.ball.velocity)
                                     : "no ball");
        return {};
    }
    if (words.size() == 2 && words[1] == "none") {
        // Only the flag changes; the location and velocity keep their last values.
        world.ballPresent = false;
        return {};
    }
    if (words.size() != 7) {
        return usageError();
    }
    float numbers[6];
    // The numbers go to a local array first, so a mistake in the sixth one still leaves the ball
    // untouched.
    if (std::string problem = readNumbers("ball", words, 1, 6, numbers); !problem.empty()) {
        return problem;
    }
    world.ballPresent = true;
    world.ball.location = Vector{numbers[0], numbers[1], numbers[2]};
    world.ball.velocity = Vector{numbers[3], numbers[4], numbers[5]};
    // In the simple field the position and velocity are taken as typed.
    if (world.inArena) {
        // The game's ball is never outside its field, nor faster than the cap.
        world.ball.location = arena::placedInside(world.ball.location);
        arena::holdToCap(world.ball.velocity);
    }
    return {};
}

std::string carsCommand(Host& host, const CommandWords& words)
{
    if (words.size() == 1) {
        // As `ball` alone prints the ball.
        host.print("cars: " + std::to_string(host.world().carCount));
        return {};
    }
    // A wrong number of words and a word that is not an integer both end as nullopt, and so in the
    // same usage error.
    const std::optional<long long> count = words.size() == 2 ? parseInteger(words[1]) : std::nullopt;
    // The range is tested on the long long, before the cast to int below, so a huge count cannot
    // wrap round to an allowed one. The 8 in the message is written out and has to follow
    // World::maxCars.
    if (!count || *count < 0 || *count > World::maxCars) {
        return usageError(", with N from 0 to 8");
    }
    host.world().carCount = static_cast<int>(*count);
    return {};
}

std::string tickCommand(Host& host, const CommandWords& words, const std::function<bool()>& stopped,
                        const std::function<bool()>& interrupted)
{
    long long frames = 1;
    if (words.size() == 2) {
        const std::optional<long long> count = parseInteger(words[1]);
        // Zero is accepted and plays nothing.
        if (!count || *count < 0) {
            return usageError(", with N a whole number of frames");
        }
        if (*count > maxTickFrames) {
            return "tick: " + words[1] + " frames is too many: at most " + std::to_string(maxTickFrames) +
                   " in one line";
        }
        frames = *count;
    } else if (words.size() > 2) {
        return usageError();
    }
    long long played = 0;
    // Both signals are asked before each frame, so a frame once begun is played to its end, and a
    // signal that is already set lets none start.
    while (played < frames && !stopped() && !interrupted()) {
        host.tick();
        ++played;
    }
    // Only an interruption that cut the run short is told: interrupted in the 40th of 100 frames,
    // it says "after 40 of 100 frames". One that comes during the last frame leaves nothing
    // unplayed and is not mentioned, and a stop signal takes precedence over it. An interrupted
    // run still counts as success.
    if (played < frames && !stopped()) {
        // Below the "^C" the terminal showed.
        host.print("");
        host.print("tick interrupted after " + std::to_string(played) + " of " + std::to_string(frames) +
                   " frames");
    }
    return {};
}

namespace {

// The words after `shoot TEAM KMH` in the arena: `from X Y Z` and `at X Z`,
// each at most once, in either order.
struct ShotWords {
    Vector from = arena::centreSpot;
    float x = 0.0f;
    // The height is that of the ball's centre, so a ball on the ground is one radius up.
    float height = arena::ballRadius;
};

// Each pass starts at a keyword and steps over its numbers, four words for `from` and three for
// `at`. In `shoot blue 100 at 0 300 from 0 0 93` the index goes 3, 6, 10 and the loop ends. A
// number too many is therefore read as a keyword and refused.
std::string readShotWords(const CommandWords& words, ShotWords& shot)
{
    bool fromGiven = false;
    bool atGiven = false;
    for (std::size_t i = 3; i < words.size();) {
        const std::string& word = words[i];
        if ((word == "from" && fromGiven) || (word == "at" && atGiven)) {
            return "shoot: " + word + " is given twice";
        }
        if (word == "from") {
            float n[3];
            if (std::string problem = readNumbers("shoot", words, i + 1, 3, n); !problem.empty()) {
                return problem;
            }
            shot.from = Vector{n[0], n[1], n[2]};
            fromGiven = true;
            i += 4;
        } else if (word == "at") {
            float n[2];
            if (std::string problem = readNumbers("shoot", words, i + 1, 2, n); !problem.empty()) {
                return problem;
            }
            shot.x = n[0];
            shot.height = n[1];
            atGiven = true;
            i += 3;
        } else {
            return "shoot: \"" + word + "\" is neither from nor at; " + usageError();
        }
    }
    return {};
}

} // namespace

std::string shootCommand(Host& host, const CommandWords& words)
{
    if (words.size() < 3 || (words[1] != "blue" && words[1] != "orange")) {
        return usageError();
    }
    World& world = host.world();
    // A shot in the simple field starts at the centre and runs along y, so extra words are refused
    // there instead of being silently ignored.
    if (words.size() > 3 && !world.inArena) {
        return "shoot: from and at aim a shot in the arena only (--arena, or the arena command)";
    }
    std::string problem;
    // Called for its check and its message only; the value itself is read again below as a double.
    if (!readFloat(words[2], problem)) {
        return "shoot: " + problem;
    }
    // Blue attacks the orange net at positive y; orange the blue net.
    const bool blue = words[1] == "blue";
    // Worked out as a double so that the result can be held against the float range before it is
    // narrowed: 100 km/h gives about 2777.8, while 1e38 km/h fits a float but gives about 2.8e39,
    // which does not.
    const double velocity = *parseDouble(words[2]) / 0.036;
    if (std::isfinite(velocity) && std::fabs(velocity) > std::numeric_limits<float>::max()) {
        return "shoot: " + words[2] + " km/h is too fast: the ball's velocity would be too large for a float";
    }
    const float speed = static_cast<float>(velocity);
    // The same speeds in both fields: a shot goes forward, at a finite speed.
    if (!(speed > 0.0f) || !std::isfinite(speed)) {
        return "shoot: " + words[2] + " km/h: the speed must be a finite number above 0";
    }
    if (!world.inArena) {
        world.placeBallAtCentre();
        world.ball.velocity = Vector{0.0f, blue ? speed : -speed, 0.0f};
        return {};
    }
    ShotWords shot;
    if (std::string wordsProblem = readShotWords(words, shot); !wordsProblem.empty()) {
        return wordsProblem;
    }
    // The world is changed only once an aim has been found, so a shot that cannot be made leaves
    // the ball where it was.
    const ShotAim aim = aimShot(blue ? Goal::orangeNet : Goal::blueNet, speed, shot.x, shot.height, shot.from);
    if (!aim.velocity) {
        return "shoot: " + words[2] + " km/h at " + floatText(shot.x) + " " + floatText(shot.height) + ": " +
               aim.error;
    }
    // A shot also brings back a ball taken away with `ball none`.
    world.ballPresent = true;
    world.ball.location = shot.from;
    world.ball.velocity = *aim.velocity;
    return {};
}

std::string explodeCommand(Host& host, const CommandWords& words)
{
    if (words.size() != 1) {
        return usageError();
    }
    host.fireEvent("Function TAGame.Ball_TA.Explode");
    return {};
}

std::string callsCommand(Host& host, const CommandWords& words, bool forPeople)
{
    const bool all = words.size() == 2 && words[1] == "all";
    if (words.size() != 1 && !all) {
        return usageError();
    }
    // Only plain `calls` differs between a script and the console; `calls all` prints folded lines
    // for both.
    if (!forPeople && !all) {
        host.print("calls: " + host.calls().describe());
    } else {
        // A screenful: the calls of a long tick would fill the terminal's scroll-back.
        constexpr std::size_t screenful = 40;
        const std::vector<std::string> lines = host.calls().folded(all ? 0 : screenful);
        host.print("calls:" + std::string(lines.empty() ? " none" : ""));
        for (const std::string& line : lines) {
            host.print("  " + line);
        }
    }
    // Printing empties the record, so the next `calls` shows only what came after. Calls left out
    // of a screenful cannot be fetched with `calls all` afterwards. A usage error returns earlier
    // and keeps the record.
    host.calls().reset();
    return {};
}

std::string cvarsCommand(Host& host, const CommandWords& words)
{
    if (words.size() != 1) {
        return usageError();
    }
    for (const auto& setting : host.settings().all()) {
        // The flags decide, since a limit's number alone cannot tell that there is none.
        const std::string min = setting->hasMin ? floatText(setting->min) : "none";
        const std::string max = setting->hasMax ? floatText(setting->max) : "none";
        host.print(setting->name + " = \"" + setting->value + "\" default \"" + setting->defaultValue + "\" min " +
                   min + " max " + max + " : " + setting->description);
    }
    return {};
}

std::string statusCommand(Host& host, const CommandWords& words, bool moduleLoaded)
{
    if (words.size() != 1) {
        return usageError();
    }
    CvarRegistry& settings = host.settings();
    // A setting that is not registered shows as "(none)", so the status can be printed without the
    // module.
    const auto value = [&](const char* name) {
        const Setting* setting = settings.find(name);
        return setting ? setting->value : std::string("(none)");
    };
    // On or off as the module reads the switch.
    const auto onOff = [&](const char* name) {
        const Setting* setting = settings.find(name);
        return std::string(name) + (setting == nullptr ? " (none)" : setting->intValue != 0 ? " on" : " off");
    };
    if (!moduleLoaded) {
        host.print("the module is not loaded: these settings act on nothing");
    }
    host.print("filters: " + onOff("qdrl_enabled") + ", " + onOff("qdrl_blue") + ", " + onOff("qdrl_orange"));
    host.print("limits: blue " + value("qdrl_min_blue") + " to " + value("qdrl_max_blue") + ", orange " +
               value("qdrl_min_orange") + " to " + value("qdrl_max_orange"));
    host.print("qdrl_back_wall: " + value("qdrl_back_wall"));
    std::string recording;
    for (const char* name : {"qdrl_update_min_blue", "qdrl_update_max_blue", "qdrl_update_min_orange",
                             "qdrl_update_max_orange", "qdrl_update_min_all", "qdrl_update_max_all"}) {
        // A missing setting counts as not recording.
        const Setting* setting = settings.find(name);
        if (setting != nullptr && setting->intValue != 0) {
            recording += (recording.empty() ? "" : ", ") + std::string(name);
        }
    }
    host.print("recording: " + (recording.empty() ? std::string("none") : recording));
    host.print(std::string("field: ") + (host.world().inArena ? "the arena" : "the simple field"));
    return {};
}

} // namespace devhost
