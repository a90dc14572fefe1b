/*
 * Plays the module's part against a simulated world and writes the lines it predicts into
 * expected. A setting's text is kept in values and its parsed form in state: set stores the text,
 * callback runs handler, and handler updates state and may execute further commands that come back
 * through set. tick drives filterShot and recordGoalSpeed from the world's ball, while variant_
 * selects how the host treats hooks, refused or deferred commands and repeated values. start or
 * startLoaded fills values and has to run before the rest.
 */
#include "ModuleModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "../devhost/sdk/NumberText.h"

namespace model {

// The position in this table is the setting's index in values and the order of registration. It
// has to agree with the at:: constants, and the six recording switches have to stay together,
// because handler and defaultText find a switch's flag by subtracting at::firstSwitch.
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

// In the same order as the switches in settings and the lists in switchCommands.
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

} // namespace

// count_ is the number of lines in use, which may be less than lines_.size(). A slot beyond it is
// cleared and refilled, so its storage is used again.
void Lines::add(std::initializer_list<std::string_view> parts)
{
    if (count_ == lines_.size()) {
        lines_.emplace_back();
    }
    std::string& line = lines_[count_++];
    line.clear();
    for (std::string_view part : parts) {
        line.append(part);
    }
}

std::vector<std::string> Lines::copy() const
{
    return {lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count_)};
}

bool Lines::operator==(const std::vector<std::string>& other) const
{
    // Only the lines in use are compared, and the form with both ends also makes a difference in
    // length unequal.
    return std::equal(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count_), other.begin(),
                      other.end());
}

// from_chars leaves value alone when it fails, so text that is no number, or one out of float's
// range such as "1e99", gives 0. Trailing characters are ignored: "12abc" gives 12.
float floatOf(const std::string& text)
{
    float value = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Parsed as a double first, so fractions are cut toward zero: "3.9" gives 3 and "-3.9" gives -3.
// NaN and values beyond int are dealt with before the cast, which would be undefined for them;
// "inf" gives the largest int.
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
    // The fraction is cut before the test, so "0.5" is false, while "2" and "-1" are true.
    return intOf(text) != 0;
}

// An unknown name gives settings.size(), one past the last index, so a caller must know the name
// or check the result before indexing with it.
std::size_t settingAt(std::string_view name)
{
    std::size_t i = 0;
    while (i < settings.size() && name != settings[i].name) {
        ++i;
    }
    return i;
}

// Limits, back wall and switches take their text from the given state; the enabled, blue and
// orange settings give "0" whatever the state holds.
std::string defaultText(const State& s, std::size_t setting)
{
    switch (setting) {
    case at::minBlue: return speedText(s.minBlue);
    case at::maxBlue: return speedText(s.maxBlue);
    case at::minOrange: return speedText(s.minOrange);
    case at::maxOrange: return speedText(s.maxOrange);
    case at::backWall: return std::to_string(s.backWall);
    default: break;
    }
    if (setting >= at::firstSwitch && setting < at::backWall) {
        return s.record[setting - at::firstSwitch] ? "1" : "0";
    }
    return "0";
}

std::string speedText(float speed)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(speed));
    return buffer;
}

// Storing each step in a volatile float forces a rounding to single precision there and rules out
// fused operations. The order of the sums matters too, since another order can round differently.
// A velocity of (0, 1000, 0) has length 1000 and gives about 36.5.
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

// Commands queued during a callback wait until the outermost one returns, when depth_ is back to
// 0. Running them enters callback again, and draining_ keeps those inner calls from starting a
// second pass over the same queue.
template <typename Call>
void Module::callback(Call&& call)
{
    ++depth_;
    call();
    --depth_;
    if (depth_ == 0 && !draining_) {
        draining_ = true;
        // A command run here may queue more; they run in turn.
        for (std::size_t i = 0; i < queued_.size(); ++i) {
            // Moved out before it runs: a handler may append to queued_, and the growth would
            // leave a view into the old element dangling. The loop goes by index and reads the
            // size anew for the same reason.
            const std::string command = std::move(queued_[i]);
            setFromCommand(command);
        }
        queued_.clear();
        draining_ = false;
    }
}

// The line is added before the refusal test, so a refused command is still expected as issued. A
// refusal matches the whole command, value included. Deferral applies only inside a callback.
void Module::execute(std::string_view command)
{
    expected.add({"[exec] ", command});
    if (std::find(variant_.refused.begin(), variant_.refused.end(), command) != variant_.refused.end()) {
        return;
    }
    if (variant_.deferred && depth_ > 0) {
        queued_.emplace_back(command);
        return;
    }
    setFromCommand(command);
}

// The module's commands are all "NAME VALUE" of one of its settings.
void Module::setFromCommand(std::string_view command)
{
    const auto blank = command.find(' ');
    set(settingAt(command.substr(0, blank)), std::string(command.substr(blank + 1)));
}

// The text is stored first because handler reads it from values. Sameness is judged on the text,
// so "1" and "1.000000" count as a change. While the module is not loaded only the text is kept,
// and the next load reports it if it differs from the default.
void Module::set(std::size_t setting, const std::string& text)
{
    const bool same = values[setting] == text;
    values[setting] = text;
    if (same && variant_.silentSameValue) {
        return;
    }
    if (loaded) {
        callback([&] { handler(setting); });
    }
}

void Module::userSet(std::size_t setting, const std::string& text)
{
    set(setting, text);
}

void Module::handler(std::size_t setting)
{
    const std::string& text = values[setting];
    switch (setting) {
    case at::enabled:
        if (boolOf(text)) {
            expected.add({"[hook-post] ", carInput});
            // Where hooks add up, enabling twice leaves two hooks and filterShot runs twice per
            // car input; otherwise the count stays at 1. Disabling removes them all.
            carHooks = variant_.addHooks ? carHooks + 1 : 1;
        } else {
            expected.add({"[unhook-post] ", carInput});
            carHooks = 0;
        }
        return;
    case at::blue: state.blueOn = boolOf(text); return;
    case at::orange: state.orangeOn = boolOf(text); return;
    case at::minBlue: state.minBlue = floatOf(text); return;
    case at::maxBlue: state.maxBlue = floatOf(text); return;
    case at::minOrange: state.minOrange = floatOf(text); return;
    case at::maxOrange: state.maxOrange = floatOf(text); return;
    case at::backWall: state.backWall = intOf(text); return;
    default: break;
    }
    const std::size_t i = setting - at::firstSwitch;
    const bool on = boolOf(text);
    // The flag is set before the commands run, so for a moment it can be on together with switches
    // it excludes. The lists only ever turn other switches off, and a switch going off issues
    // nothing, so the recursion ends.
    state.record[i] = on;
    if (on) {
        for (const char* command : switchCommands[i]) {
            execute(command);
        }
    }
}

void Module::onLoad()
{
    carHooks = 0;
    // Kept from the registration pass, because the reports below run handlers that change state,
    // and defaults worked out later could differ from those registered.
    std::array<std::string, 14> defaults;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const SettingInfo& setting = settings[i];
        const std::string& value = defaults[i] = defaultText(state, i);
        const char* bound = setting.bounded ? "min=0 max=1" : "min=none max=none";
        expected.add({"[register] ", setting.name, " \"", value, "\" \"", setting.description, "\" ", bound,
                      " searchable=1 save=1"});
        expected.add({"[listen] ", setting.name});
    }
    expected.add({"[hook] Function TAGame.Ball_TA.Explode"});
    // The host then reports each held value that differs from the default
    // just registered.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // values is read as the loop reaches each setting, so a switch that an earlier report
        // turned off is judged by its new text.
        if (variant_.reportAllHeld || values[i] != defaults[i]) {
            callback([&] { handler(i); });
        }
    }
}

void Module::start()
{
    for (std::size_t i = 0; i < settings.size(); ++i) {
        values[i] = defaultText(State{}, i);
    }
    load();
}

// Gives a freshly loaded module without going through registration: the default texts are built
// once and copied at each call, and expected is emptied so that it holds only what follows.
void Module::startLoaded()
{
    static const std::array<std::string, 14> fresh = [] {
        std::array<std::string, 14> texts;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            texts[i] = defaultText(State{}, i);
        }
        return texts;
    }();
    values = fresh;
    loaded = true;
    state = State{};
    carHooks = 0;
    expected.clear();
}

void Module::load()
{
    // Set before onLoad, since a reported switch issues commands and set runs their handlers only
    // while loaded. values is not reset, so texts from before the load are reported again where
    // they differ from the defaults.
    loaded = true;
    state = State{};
    onLoad();
}

void Module::unload()
{
    loaded = false;
    carHooks = 0;
}

// Unlike load, this keeps state, so the defaults registered are the current values. A minimum set
// as "100" is registered as "100.000000", differs as text and is reported again.
void Module::recreate()
{
    onLoad();
}

// A false result leaves location and velocity untouched. Being in no match is silent, while an
// online or missing one is logged.
bool Module::sample(bool reportMissingBall, Vector& location, Vector& velocity)
{
    switch (world.match) {
    case devhost::MatchKind::online:
    case devhost::MatchKind::missing: expected.add({"[log] null server"}); return false;
    case devhost::MatchKind::none: return false;
    case devhost::MatchKind::local: break;
    }
    if (!world.ballPresent) {
        if (reportMissingBall) {
            expected.add({"[log] null ball"});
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
    // Negated as a double, which holds every int exactly, because the lowest int has no int
    // negation.
    const float minusW = static_cast<float>(-static_cast<double>(state.backWall));
    bool reverse = false;
    if (location.y > w && velocity.y > 0.0f) {
        expected.add({"[log] shot taken at orange net ", speedText(speed)});
        reverse = state.blueOn && (state.minBlue > speed || speed > state.maxBlue);
    } else if (location.y < minusW && velocity.y < 0.0f) {
        expected.add({"[log] shot taken at blue net ", speedText(speed)});
        reverse = state.orangeOn && (state.minOrange > speed || speed > state.maxOrange);
    }
    if (reverse) {
        // Written to the world, so a second hook or car in the same frame sees the new direction.
        // With a back wall above 0 it then matches neither net and does not turn the shot back
        // again.
        world.ball.velocity = Vector{velocity.x, -velocity.y, velocity.z};
        expected.add({"[velocity] ", vectorText(world.ball.velocity)});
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
    // A copy, because a command that is not deferred runs its handler at once and may change state
    // while the rules are being applied.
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
        // A ball at negative y sets orange's limits and one at positive y sets blue's; at exactly
        // 0 only the lobby switches have an effect.
        execute("qdrl_min_orange " + text);
    } else if (y < 0.0f && r[maxOrange]) {
        execute("qdrl_max_orange " + text);
    } else if (y > 0.0f && r[minBlue]) {
        execute("qdrl_min_blue " + text);
    } else if (y > 0.0f && r[maxBlue]) {
        execute("qdrl_max_blue " + text);
    }
}

// Inputs come before the ball's motion in each frame, so a reversal already affects that frame's
// move. Two cars with two hooks make four filterShot calls; after unload carHooks is 0 and there
// are none.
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
        expected.add({goal == devhost::Goal::orangeNet ? "goal in the orange net" : "goal in the blue net"});
        // Has to come before the ball is put back at the centre, since recordGoalSpeed takes the
        // side and speed from the ball as it stands.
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

bool Module::switchOffRefused() const
{
    for (const std::string_view command : variant_.refused) {
        for (const std::string_view name : switchNames) {
            // The length test admits just the name, a blank and "0", so refusing "qdrl_min_blue
            // 0", which is a limit, does not count.
            if (command.size() == name.size() + 2 && command.starts_with(name) && command.ends_with(" 0")) {
                return true;
            }
        }
    }
    return false;
}

// Tells whether the switch commands could have led to these flags: a lobby switch excludes all
// others, and a team's minimum and maximum exclude each other, but blue's minimum may stand with
// orange's maximum. This relies on the off commands being carried out, so it need not hold inside
// a handler or when switchOffRefused is true.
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
