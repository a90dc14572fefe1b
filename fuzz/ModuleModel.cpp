#include "ModuleModel.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "../devhost/sdk/NumberText.h"

namespace model {

const std::array<SettingInfo, 14> settings = {{
    {"qdrl_enabled", "Enable the Quendrel plugin", true},
    {"qdrl_blue", "makes the blue team take fast shots", true},
    {"qdrl_min_blue", "minimum shot speed allowed for blue", false},
    {"qdrl_orange", "makes the orange team take fast shots", true},
    {"qdrl_min_orange", "minimum shot speed allowed for orange", false},
    {"qdrl_max_orange", "maximum shot speed allowed for orange", false},
    {"qdrl_max_blue", "maximum shot speed allowed for blue", false},
    {"qdrl_update_min_blue", "updates the blue team's min shot speed", true},
    {"qdrl_update_min_orange", "updates the orange team's min shot speed", true},
    {"qdrl_update_min_all", "updates the whole lobby's min shot speed", true},
    {"qdrl_update_max_blue", "updates the blue team's max shot speed", true},
    {"qdrl_update_max_orange", "updates the orange team's max shot speed", true},
    {"qdrl_update_max_all", "updates the whole lobby's max shot speed", true},
    {"qdrl_back_wall", "sets back wall's location", false},
}};

namespace {

const char* const carInput = "Function TAGame.Car_TA.SetVehicleInput";

const std::array<const char*, switchCount> switchNames = {"qdrl_update_min_blue",   "qdrl_update_min_orange",
                                                          "qdrl_update_min_all",    "qdrl_update_max_blue",
                                                          "qdrl_update_max_orange", "qdrl_update_max_all"};

// What turning each switch on issues, in order.
const std::array<std::vector<const char*>, switchCount> switchCommands = {{
    {"qdrl_update_min_all 0", "qdrl_min_blue 0", "qdrl_max_blue 220", "qdrl_update_max_blue 0",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_all 0", "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_orange 0",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_blue 0", "qdrl_update_min_orange 0", "qdrl_min_blue 0", "qdrl_max_blue 220",
     "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_blue 0", "qdrl_update_max_orange 0",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_blue 0", "qdrl_update_min_all 0", "qdrl_min_blue 0", "qdrl_max_blue 220",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_orange 0", "qdrl_update_min_all 0", "qdrl_min_orange 0", "qdrl_max_orange 220",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_blue 0", "qdrl_update_min_orange 0", "qdrl_update_min_all 0", "qdrl_min_blue 0",
     "qdrl_max_blue 220", "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_blue 0",
     "qdrl_update_max_orange 0"},
}};

std::string vectorText(const Vector& v)
{
    return devhost::floatText(v.x) + " " + devhost::floatText(v.y) + " " + devhost::floatText(v.z);
}

std::string defaultText(const State& s, const std::string& name)
{
    if (name == "qdrl_min_blue") {
        return speedText(s.minBlue);
    }
    if (name == "qdrl_max_blue") {
        return speedText(s.maxBlue);
    }
    if (name == "qdrl_min_orange") {
        return speedText(s.minOrange);
    }
    if (name == "qdrl_max_orange") {
        return speedText(s.maxOrange);
    }
    if (name == "qdrl_back_wall") {
        return std::to_string(s.backWall);
    }
    for (int i = 0; i < switchCount; ++i) {
        if (name == switchNames[static_cast<std::size_t>(i)]) {
            return s.record[static_cast<std::size_t>(i)] ? "1" : "0";
        }
    }
    return "0";
}

} // namespace

float floatOf(const std::string& text)
{
    float value = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

int intOf(const std::string& text)
{
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(std::trunc(value));
}

bool boolOf(const std::string& text)
{
    return intOf(text) != 0;
}

std::string speedText(float speed)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(speed));
    return buffer;
}

float shotSpeed(const Vector& v)
{
    volatile float xx = v.x * v.x;
    volatile float yy = v.y * v.y;
    volatile float zz = v.z * v.z;
    volatile float sum = xx + yy;
    sum = sum + zz;
    volatile float root = std::sqrt(static_cast<float>(sum));
    volatile float kmh = root * 0.036f;
    return kmh + 0.5f;
}

template <typename Call>
void Module::callback(Call&& call)
{
    ++depth_;
    call();
    --depth_;
    if (depth_ == 0 && !draining_) {
        draining_ = true;
        while (!queued_.empty()) {
            const std::string command = queued_.front();
            queued_.pop_front();
            const auto blank = command.find(' ');
            set(command.substr(0, blank), command.substr(blank + 1));
        }
        draining_ = false;
    }
}

void Module::execute(const std::string& command)
{
    expected.push_back("[exec] " + command);
    if (variant_.deferred && depth_ > 0) {
        queued_.push_back(command);
        return;
    }
    const auto blank = command.find(' ');
    set(command.substr(0, blank), command.substr(blank + 1));
}

void Module::set(const std::string& name, const std::string& text)
{
    const bool same = values[name] == text;
    values[name] = text;
    if (same && variant_.silentSameValue) {
        return;
    }
    if (loaded) {
        callback([&] { handler(name); });
    }
}

void Module::userSet(const std::string& name, const std::string& text)
{
    set(name, text);
}

void Module::handler(const std::string& name)
{
    const std::string& text = values[name];
    if (name == "qdrl_enabled") {
        if (boolOf(text)) {
            expected.push_back(std::string("[hook-post] ") + carInput);
            carHooks = variant_.addHooks ? carHooks + 1 : 1;
        } else {
            expected.push_back(std::string("[unhook-post] ") + carInput);
            carHooks = 0;
        }
    } else if (name == "qdrl_blue") {
        state.blueOn = boolOf(text);
    } else if (name == "qdrl_orange") {
        state.orangeOn = boolOf(text);
    } else if (name == "qdrl_min_blue") {
        state.minBlue = floatOf(text);
    } else if (name == "qdrl_max_blue") {
        state.maxBlue = floatOf(text);
    } else if (name == "qdrl_min_orange") {
        state.minOrange = floatOf(text);
    } else if (name == "qdrl_max_orange") {
        state.maxOrange = floatOf(text);
    } else if (name == "qdrl_back_wall") {
        state.backWall = intOf(text);
    } else {
        for (std::size_t i = 0; i < switchCount; ++i) {
            if (name == switchNames[i]) {
                const bool on = boolOf(text);
                state.record[i] = on;
                if (on) {
                    for (const char* command : switchCommands[i]) {
                        execute(command);
                    }
                }
            }
        }
    }
}

void Module::onLoad()
{
    carHooks = 0;
    std::vector<std::string> defaults;
    for (const SettingInfo& setting : settings) {
        const std::string value = defaultText(state, setting.name);
        defaults.push_back(value);
        const char* bound = setting.bounded ? "min=0 max=1" : "min=none max=none";
        expected.push_back(std::string("[register] ") + setting.name + " \"" + value + "\" \"" +
                           setting.description + "\" " + bound + " searchable=1 save=1");
        expected.push_back(std::string("[listen] ") + setting.name);
    }
    expected.push_back("[hook] Function TAGame.Ball_TA.Explode");
    // The host then reports each held value that differs from the default
    // just registered.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const std::string name = settings[i].name;
        if (variant_.reportAllHeld || values[name] != defaults[i]) {
            callback([&] { handler(name); });
        }
    }
}

void Module::load()
{
    loaded = true;
    state = State{};
    onLoad();
}

void Module::unload()
{
    loaded = false;
    carHooks = 0;
}

void Module::recreate()
{
    onLoad();
}

bool Module::sample(bool reportMissingBall, Vector& location, Vector& velocity)
{
    switch (world.match) {
    case devhost::MatchKind::online:
    case devhost::MatchKind::missing: expected.push_back("[log] null server"); return false;
    case devhost::MatchKind::none: return false;
    case devhost::MatchKind::local: break;
    }
    if (!world.ballPresent) {
        if (reportMissingBall) {
            expected.push_back("[log] null ball");
        }
        return false;
    }
    location = world.ball.location;
    velocity = world.ball.velocity;
    return true;
}

void Module::filterShot()
{
    Vector location;
    Vector velocity;
    if (!sample(false, location, velocity)) {
        return;
    }
    const float speed = shotSpeed(velocity);
    const float w = static_cast<float>(state.backWall);
    const float minusW = static_cast<float>(-static_cast<double>(state.backWall));
    bool reverse = false;
    if (location.y > w && velocity.y > 0.0f) {
        expected.push_back("[log] shot taken at orange net " + speedText(speed));
        reverse = state.blueOn && (state.minBlue > speed || speed > state.maxBlue);
    } else if (location.y < minusW && velocity.y < 0.0f) {
        expected.push_back("[log] shot taken at blue net " + speedText(speed));
        reverse = state.orangeOn && (state.minOrange > speed || speed > state.maxOrange);
    }
    if (reverse) {
        world.ball.velocity = Vector{velocity.x, -velocity.y, velocity.z};
        expected.push_back("[velocity] " + vectorText(world.ball.velocity));
    }
}

void Module::recordGoalSpeed()
{
    Vector location;
    Vector velocity;
    if (!sample(true, location, velocity)) {
        return;
    }
    const std::string text = speedText(shotSpeed(velocity));
    const State flags = state;
    const float y = location.y;
    const auto& r = flags.record;
    if (r[minAll]) {
        execute("qdrl_min_blue " + text);
        execute("qdrl_min_orange " + text);
    } else if (r[maxAll]) {
        execute("qdrl_max_blue " + text);
        execute("qdrl_max_orange " + text);
    } else if (y < 0.0f && r[minOrange]) {
        execute("qdrl_min_orange " + text);
    } else if (y < 0.0f && r[maxOrange]) {
        execute("qdrl_max_orange " + text);
    } else if (y > 0.0f && r[minBlue]) {
        execute("qdrl_min_blue " + text);
    } else if (y > 0.0f && r[maxBlue]) {
        execute("qdrl_max_blue " + text);
    }
}

void Module::tick(int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        for (int car = 0; car < world.carCount; ++car) {
            for (int hook = 0; hook < carHooks; ++hook) {
                callback([&] { filterShot(); });
            }
        }
        // The ball's motion is the host's.
        const devhost::Goal goal = world.moveBall();
        if (goal == devhost::Goal::none) {
            continue;
        }
        expected.push_back(goal == devhost::Goal::orangeNet ? "goal in the orange net" : "goal in the blue net");
        explode();
        world.placeBallAtCentre();
    }
}

void Module::explode()
{
    if (loaded) {
        callback([&] { recordGoalSpeed(); });
    }
}

bool Module::recordingStateReachable() const
{
    const auto& r = state.record;
    const bool lobby = r[minAll] || r[maxAll];
    if (lobby) {
        return !(r[minAll] && r[maxAll]) && !r[minBlue] && !r[maxBlue] && !r[minOrange] && !r[maxOrange];
    }
    return !(r[minBlue] && r[maxBlue]) && !(r[minOrange] && r[maxOrange]);
}

} // namespace model
