// Drives the real module file through the development host, in process, with
// random sequences of console lines, world changes, events and reloads, and
// after every step checks the module against the reference model: the trace
// lines (logged lines, commands issued, hooks asked for, velocities written),
// the ball, the settings the host holds, and the recording switches.
//
// Every input starts from a module as a fresh load leaves it, in a new host.
// The module file stays loaded between inputs, to spare a load and unload of
// the library per input: after an input its state is put back to the state a
// load gives (ParkedModule below), and the next input's start is checked line
// by line against a fresh load. An unload or load that an input asks for is
// a real one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "../devhost/cli/ScriptRunner.h"
#include "../devhost/loader/LoadedPlugin.h"
#include "../devhost/sdk/NumberText.h"
#include "ModuleModel.h"
#include "FuzzBytes.h"

namespace {

using Bytes = FuzzBytes;

std::string modulePath()
{
    const char* path = std::getenv("QDRL_MODULE");
    if (path != nullptr) {
        return path;
    }
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qdrl.so").string();
}

std::string settingValue(Bytes& in)
{
    static const char* const texts[] = {
        "0",    "1",       "2",     "-1",          "0.5",        "72.5",  "100.000000",   "180.499985",
        "220",  "-100",    "5040",  "-2147483648", "2147483647", "1e10",  "-1e10",        "nan",
        "-nan", "inf",     "-inf",  "abc",         "1e99",       "1e-50", "+5",           "0x10",
        "\"\"", "\"1 2\"", "1.5.2", "\"15\"",      "15\"0",      "-0",    "3.4028235e38", "1e-40",
    };
    switch (in.pick(3)) {
    case 0: return texts[in.pick(static_cast<int>(std::size(texts)))];
    case 1: return devhost::floatText(in.rawFloat());
    default:
        // A speed around the usual limits.
        return devhost::floatText(static_cast<float>(in.byte()) + static_cast<float>(in.byte()) / 256.0f);
    }
}

float coordinate(Bytes& in, bool alongField)
{
    // A value that is not a number, or an infinity, makes every comparison
    // with it false (or always true): the edge the recorder's tests of y and
    // the filter's tests of position must get right.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    static const float ys[] = {5100, -5100, 5041, -5041, 5040, -5040, 0, -0.0f, 5300, -5300, 5200, -5200, nan, inf, -inf};
    static const float others[] = {0, 93, 500, -500, 900, 3000, nan};
    switch (in.pick(3)) {
    case 0:
        return alongField ? ys[in.pick(static_cast<int>(std::size(ys)))]
                          : others[in.pick(static_cast<int>(std::size(others)))];
    case 1: return in.rawFloat();
    default: return static_cast<float>(static_cast<std::int8_t>(in.byte())) * 50.0f;
    }
}

float velocity(Bytes& in)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    static const float speeds[] = {0, 2000, -2000, 2500, -2500, 5000, -5000, 10000, -10000, 1, -1, nan, inf, -inf};
    switch (in.pick(3)) {
    case 0: return speeds[in.pick(static_cast<int>(std::size(speeds)))];
    case 1: return in.rawFloat();
    default: return static_cast<float>(static_cast<std::int8_t>(in.byte())) * 80.0f;
    }
}

// The next console line, and what the model must do for it.
enum class Kind { set, query, world, tick, explode, load, unload, recreate };

struct Step {
    Kind kind;
    std::string line;
    std::size_t setting = 0; // set: its position in model::settings
    int frames = 0;          // tick
};

Step make(Kind kind, std::string line, std::size_t setting = 0, int frames = 0)
{
    return Step{kind, std::move(line), setting, frames};
}

Step nextStep(Bytes& in)
{
    switch (in.pick(16)) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const auto setting = static_cast<std::size_t>(in.pick(14));
        return make(Kind::set, std::string(model::settings[setting].name) + " " + settingValue(in), setting);
    }
    case 4: return make(Kind::query, model::settings[static_cast<std::size_t>(in.pick(14))].name);
    case 5: {
        static const char* const kinds[] = {"local", "local", "online", "none", "missing"};
        return make(Kind::world, std::string("match ") + kinds[in.pick(5)]);
    }
    case 6:
    case 7: {
        if (in.pick(8) == 0) {
            return make(Kind::world, "ball none");
        }
        const float x = coordinate(in, false);
        const float y = coordinate(in, true);
        const float z = coordinate(in, false);
        const float vx = velocity(in);
        const float vy = velocity(in);
        const float vz = velocity(in);
        std::string line = "ball";
        for (float value : {x, y, z, vx, vy, vz}) {
            line += " " + devhost::floatText(value);
        }
        return make(Kind::world, line);
    }
    case 8: return make(Kind::world, "cars " + std::to_string(in.pick(9)));
    case 9:
    case 10: {
        const int frames = 1 + in.pick(4);
        return make(Kind::tick, "tick " + std::to_string(frames), 0, frames);
    }
    case 11:
        return make(Kind::world, std::string("shoot ") + (in.pick(2) == 0 ? "blue " : "orange ") +
                                     devhost::floatText(static_cast<float>(in.byte()) * 2.0f));
    case 12: return make(Kind::explode, "explode");
    case 13: return make(Kind::recreate, "plugin recreate");
    case 14: return make(Kind::unload, "plugin unload");
    default: return make(Kind::load, "plugin load");
    }
}

// The lines the model speaks about, from what a step printed: everything
// traced, and the goal lines.
std::vector<std::string> checkedLines(const std::string& text)
{
    std::vector<std::string> kept;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        if (line.starts_with('[') || line.starts_with("goal in the ")) {
            kept.emplace_back(line);
        }
        start = end + 1;
    }
    return kept;
}

bool sameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b);
}

bool sameVector(const Vector& a, const Vector& b)
{
    return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
}

[[noreturn]] void finding(const std::vector<std::string>& script, const std::string& what,
                          const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    std::fprintf(stderr, "\n== the module departs from the model: %s\n== script:\n", what.c_str());
    for (const std::string& line : script) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
    std::fprintf(stderr, "== expected from the last line:\n");
    for (const std::string& line : expected) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
    std::fprintf(stderr, "== got:\n");
    for (const std::string& line : actual) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
    std::abort();
}

// Commands the module may issue that the host may refuse: those that turn a
// switch off or reset a limit, and goal recordings of a 72.5 km/h shot.
const char* const refusable[] = {
    "qdrl_update_min_blue 0",  "qdrl_update_min_orange 0", "qdrl_update_min_all 0",   "qdrl_update_max_blue 0",
    "qdrl_update_max_orange 0", "qdrl_update_max_all 0",   "qdrl_min_blue 0",         "qdrl_max_blue 220",
    "qdrl_min_orange 0",       "qdrl_max_orange 220",      "qdrl_min_blue 72.500000", "qdrl_max_blue 72.500000",
    "qdrl_min_orange 72.500000", "qdrl_max_orange 72.500000",
};

// The host's choices for one input, from its first bytes: the low half of
// the first byte is the variant; its high half, when not 0, says that one
// or two commands are refused, each chosen by the next byte.
devhost::Host::Options hostChoices(Bytes& in)
{
    devhost::Host::Options options;
    options.trace = true;
    const int first = in.byte();
    options.variant = devhost::HostVariant::fromIndex(first % devhost::HostVariant::count);
    const int refusals = first / devhost::HostVariant::count;
    if (refusals != 0) {
        for (int i = 0; i < 1 + refusals % 2; ++i) {
            options.refusedCommands.emplace_back(refusable[in.pick(static_cast<int>(std::size(refusable)))]);
        }
    }
    return options;
}

// Between inputs the module file stays loaded, its plug-in parked in a host
// of its own that stays up for the whole run. Each setting there holds the
// value a fresh load registers, and that host reports every held value after
// onLoad (held=all), so each handler copies its first value into the
// module's state: the state a load gives. The module keeps a share of the
// settings manager of the last host it was started in (a module-wide
// variable), so parking also lets go of the input's own host.
class ParkedModule {
public:
    ParkedModule() : host_(console_, parkingOptions())
    {
        const model::State fresh;
        for (const auto& setting : model::settings) {
            host_.settings().setPendingValue(setting.name, model::defaultText(fresh, model::settingAt(setting.name)));
        }
    }

    // Parks the module the runner has loaded; if it has none (the input
    // unloaded it), loads the file afresh. So every input ends with the same
    // things held, which lets libFuzzer's leak check see each input's
    // allocations balanced by its frees.
    void park(devhost::ScriptRunner& runner, const std::string& path)
    {
        std::string error;
        std::unique_ptr<devhost::ModuleLibrary> library = runner.detachModule();
        if (!library) {
            library = devhost::ModuleLibrary::open(path, error);
        }
        auto plugin = library ? devhost::LoadedPlugin::start(host_, std::move(library), error) : nullptr;
        if (!plugin) {
            std::fprintf(stderr, "cannot park the module: %s\n", error.c_str());
            std::abort();
        }
        library_ = plugin->detach();
    }

    // Starts the runner's module: the parked file, or a fresh load of it.
    bool start(devhost::ScriptRunner& runner)
    {
        return library_ ? runner.start(std::move(library_)) : runner.start();
    }

private:
    static devhost::Host::Options parkingOptions()
    {
        devhost::Host::Options options;
        options.variant.reportAllHeld = true;
        return options;
    }

    std::ostringstream console_; // nothing is logged here: no event is raised
    devhost::Host host_;
    std::unique_ptr<devhost::ModuleLibrary> library_;
};

// Takes the lines written since the last call, and empties the stream.
std::string takeText(std::ostringstream& stream)
{
    std::string text = stream.str();
    stream.str({});
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    static const std::string path = modulePath();
    devhost::RunnerOptions options;
    options.modulePath = path;
    options.host = hostChoices(in);
    model::Variant variant;
    variant.deferred = options.host.variant.deferredCommands;
    variant.addHooks = options.host.variant.addHooks;
    variant.silentSameValue = options.host.variant.silentSameValue;
    variant.reportAllHeld = options.host.variant.reportAllHeld;
    variant.refused = options.host.refusedCommands;

    std::string header = "# --variant " + options.host.variant.text();
    for (const std::string& command : options.host.refusedCommands) {
        header += " --refuse \"" + command + "\"";
    }
    std::vector<std::string> script = {header};

    static ParkedModule parked;
    std::ostringstream out;
    std::ostringstream err;
    devhost::ScriptRunner runner(options, out, err);
    if (!parked.start(runner)) {
        std::fprintf(stderr, "cannot load %s: %s\n", options.modulePath.c_str(), err.str().c_str());
        std::abort();
    }
    devhost::Host& host = runner.host();
    // Settings stay where they are in the host: found once.
    std::array<devhost::Setting*, model::settings.size()> held{};
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i] = host.settings().find(model::settings[i].name);
    }
    const auto shown = [&](std::size_t setting) -> const std::string& { return held[setting]->value; };

    // The start must be a fresh load's, whether the file was loaded now or
    // kept from the last input.
    model::Module module(variant);
    module.start();
    const std::vector<std::string> startLines = checkedLines(takeText(out));
    if (startLines != module.expected) {
        finding({"# the module's start (the last input's end left its state so)"}, "the start", module.expected,
                startLines);
    }
    // QDRL_FUZZ_SHOW=1 prints each line run and what it traced.
    static const bool show = std::getenv("QDRL_FUZZ_SHOW") != nullptr;
    const bool everySwitchObeyed = !module.switchOffRefused();

    for (int steps = 0; steps < 64 && !in.done(); ++steps) {
        const Step step = nextStep(in);
        script.push_back(step.line);

        // The model starts from what the host holds.
        for (std::size_t i = 0; i < held.size(); ++i) {
            module.values[i] = held[i]->value;
        }
        module.world = host.world();
        module.expected.clear();
        takeText(err);

        runner.runLine(step.line);
        const bool refused = !takeText(err).empty();
        switch (step.kind) {
        case Kind::set:
            if (!refused) {
                module.userSet(step.setting, shown(step.setting));
            }
            break;
        case Kind::tick: module.tick(step.frames); break;
        case Kind::explode: module.explode(); break;
        case Kind::load:
            if (!module.loaded) {
                module.load();
            }
            break;
        case Kind::unload:
            if (module.loaded) {
                module.unload();
            }
            break;
        case Kind::recreate:
            if (module.loaded) {
                module.recreate();
            }
            break;
        case Kind::query:
        case Kind::world: break;
        }

        const std::vector<std::string> actual = checkedLines(takeText(out));
        if (show) {
            std::fprintf(stderr, "> %s\n", step.line.c_str());
            for (const std::string& line : actual) {
                std::fprintf(stderr, "  %s\n", line.c_str());
            }
        }
        if (actual != module.expected) {
            finding(script, "trace lines", module.expected, actual);
        }
        if (step.kind == Kind::tick || step.kind == Kind::explode) {
            const devhost::World& world = host.world();
            if (world.ballPresent != module.world.ballPresent ||
                !sameVector(world.ball.location, module.world.ball.location) ||
                !sameVector(world.ball.velocity, module.world.ball.velocity)) {
                finding(script, "the ball", module.expected, actual);
            }
        }
        // The settings the host holds are the ones the model's commands left.
        for (std::size_t i = 0; i < held.size(); ++i) {
            const std::string& expected = module.values[i];
            if (held[i]->value != expected) {
                finding(script, std::string("the value of ") + model::settings[i].name, {expected}, {held[i]->value});
            }
        }
        if (everySwitchObeyed && !module.recordingStateReachable()) {
            finding(script, "the recording switches left the eleven reachable states", module.expected, actual);
        }
        // While the module is loaded, what the host shows is what the module acts on.
        if (module.loaded) {
            const model::State& s = module.state;
            namespace at = model::at;
            bool agree = model::boolOf(shown(at::blue)) == s.blueOn &&
                         model::boolOf(shown(at::orange)) == s.orangeOn &&
                         sameFloat(model::floatOf(shown(at::minBlue)), s.minBlue) &&
                         sameFloat(model::floatOf(shown(at::maxBlue)), s.maxBlue) &&
                         sameFloat(model::floatOf(shown(at::minOrange)), s.minOrange) &&
                         sameFloat(model::floatOf(shown(at::maxOrange)), s.maxOrange) &&
                         model::intOf(shown(at::backWall)) == s.backWall &&
                         model::boolOf(shown(at::enabled)) == (module.carHooks > 0);
            for (std::size_t i = 0; i < model::switchCount; ++i) {
                agree = agree && model::boolOf(shown(at::firstSwitch + i)) == s.record[i];
            }
            if (!agree) {
                finding(script, "the settings shown and the module's state disagree", module.expected, actual);
            }
        }
    }
    // The file stays loaded for the next input, its state as a load gives it.
    parked.park(runner, options.modulePath);
    return 0;
}
