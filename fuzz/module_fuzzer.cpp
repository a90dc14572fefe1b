// Drives the real module file through the development host, in process, with
// random sequences of console lines, world changes, events and reloads, and
// after every step checks the module against the reference model: the trace
// lines (logged lines, commands issued, hooks asked for, velocities written),
// the ball, the settings the host holds, and the recording switches.
//
// Every input starts from the state a fresh load of the module leaves in a
// new host, in one host kept for the whole run (KeptHost below). An unload
// or load that an input asks for is a real one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "../devhost/script/ScriptRunner.h"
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

// What an input has done of the steps that cost the most: each at most once.
struct CostlySteps {
    bool recreated = false;
    bool unloaded = false;
};

// The next step of an input. The low half of the byte picks the step. A new
// plug-in object or an unload is picked only by some of the bytes whose low
// half names it, and at most once an input: they cost the most (a new
// plug-in object as much as twenty ordinary steps, an unload and the real
// load after it about a hundred), and once is enough to reach what follows
// them. The other bytes query a setting.
Step nextStep(Bytes& in, CostlySteps& costly)
{
    const int choice = in.byte();
    const auto rare = [&](int below) { return choice < below; };
    switch (choice % 16) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const auto setting = static_cast<std::size_t>(in.pick(14));
        const std::string value = settingValue(in);
        const std::string_view name = model::settings[setting].name;
        std::string line;
        line.reserve(name.size() + 1 + value.size());
        line.append(name).append(" ").append(value);
        return make(Kind::set, std::move(line), setting);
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
        line.reserve(96);
        for (float value : {x, y, z, vx, vy, vz}) {
            line.append(" ").append(devhost::floatText(value));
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
    case 13:
        if (rare(64) && !costly.recreated) { // 13, 29, 45, 61
            costly.recreated = true;
            return make(Kind::recreate, "plugin recreate");
        }
        return make(Kind::query, model::settings[static_cast<std::size_t>(in.pick(14))].name);
    case 14:
        if (rare(16) && !costly.unloaded) { // 14
            costly.unloaded = true;
            return make(Kind::unload, "plugin unload");
        }
        return make(Kind::query, model::settings[static_cast<std::size_t>(in.pick(14))].name);
    default: return make(Kind::load, "plugin load");
    }
}

// Calls `each` with every line of `text` the model speaks about: everything
// traced, and the goal lines.
template <typename Each>
void forCheckedLines(std::string_view text, Each&& each)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.starts_with('[') || line.starts_with("goal in the ")) {
            each(line);
        }
        start = end + 1;
    }
}

std::vector<std::string> checkedLines(std::string_view text)
{
    std::vector<std::string> kept;
    forCheckedLines(text, [&](std::string_view line) { kept.emplace_back(line); });
    return kept;
}

// The text with "-nan" written "nan".
std::string withoutNanSigns(std::string_view text)
{
    std::string plain(text);
    for (std::size_t at = plain.find("-nan"); at != std::string::npos; at = plain.find("-nan", at)) {
        plain.erase(at, 1);
    }
    return plain;
}

// Whether two texts the module and the model wrote say the same. The sign of
// a not-a-number that arithmetic gives is left open by IEEE 754 (x86 keeps
// the first operand's, and which operand comes first is the compiler's
// choice), so a speed computed from a velocity that is not a number may be
// written "nan" or "-nan"; the texts are compared up to that sign.
bool sameText(std::string_view a, std::string_view b)
{
    return a == b || withoutNanSigns(a) == withoutNanSigns(b);
}

// Whether the lines of `text` the model speaks about are `expected`; read in
// place, as most steps agree.
bool checkedLinesAre(std::string_view text, const model::Lines& expected)
{
    std::size_t i = 0;
    bool same = true;
    forCheckedLines(text, [&](std::string_view line) {
        same = same && i < expected.size() && sameText(expected[i], line);
        ++i;
    });
    return same && i == expected.size();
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

// The host's choices the model must follow.
model::Variant modelVariant(const devhost::HostVariant& host)
{
    model::Variant variant;
    variant.deferred = host.deferredCommands;
    variant.addHooks = host.addHooks;
    variant.silentSameValue = host.silentSameValue;
    variant.reportAllHeld = host.reportAllHeld;
    return variant;
}

// Empties the stream, keeping its buffer for the next step's lines.
void clear(std::ostringstream& stream)
{
    static const std::string empty;
    stream.str(empty);
}

// The lines of an input's first `steps` steps, after a header that gives
// the host's choices: what a user reruns with qdrl-host.
std::vector<std::string> scriptOf(const std::uint8_t* data, std::size_t size, int steps)
{
    Bytes in(data, size);
    const devhost::Host::Options options = hostChoices(in);
    std::string header = "# --variant " + options.variant.text();
    for (const std::string& command : options.refusedCommands) {
        header += " --refuse \"" + command + "\"";
    }
    std::vector<std::string> script = {header};
    CostlySteps costly;
    for (int i = 0; i < steps; ++i) {
        script.push_back(nextStep(in, costly).line);
    }
    return script;
}

[[noreturn]] void harnessFault(const std::string& what)
{
    std::fprintf(stderr, "module_fuzzer: %s\n", what.c_str());
    std::abort();
}

// One development host, with the module file loaded in it, serves every
// input: building a host and loading the file cost far more than an input's
// steps. Between inputs the host is put back to what a fresh load of the
// module leaves in a new host: every setting at the default a fresh load
// registers, each with the plug-in's one handler, the explode hook and no
// car-input hook, the world at its start. The module's state is made a fresh
// load's by its own handlers: each is told its setting's fresh default, and
// every handler writes its part of the state from its setting's value alone.
// An input that unloads the module gets a real unload; if it ends with the
// module unloaded, the file is loaded again at its end (a real load, whose
// start is checked against the model's fresh start), so every input starts
// and ends holding the same things and libFuzzer's leak check, which runs an
// input again when it frees less than it allocates, still sees a real leak.
class KeptHost {
public:
    explicit KeptHost(const std::string& path) : runner_(sessionOptions(path), out_, err_)
    {
        const model::State fresh;
        for (std::size_t i = 0; i < model::settings.size(); ++i) {
            freshDefaults_[i] = model::defaultText(fresh, i);
        }
        checkModelStarts();
        // The first load, under the host's first choices, must be a fresh load's.
        if (!runner_.start()) {
            harnessFault("cannot load " + path + ": " + err_.str());
        }
        model::Module module(model::Variant{});
        module.start();
        const std::vector<std::string> startLines = checkedLines(out_.view());
        clear(out_);
        if (!(module.expected == startLines)) {
            finding({"# the module's first load"}, "the start", module.expected.copy(), startLines);
        }
    }

    devhost::ScriptRunner& runner() { return runner_; }
    std::ostringstream& out() { return out_; }
    std::ostringstream& err() { return err_; }

    // Readies the host, in a fresh load's state, for an input made under `options`.
    void begin(devhost::Host::Options options) { runner_.host().setOptions(std::move(options)); }

    // After an input, puts the host back to a fresh load's state, within the
    // input, so that what the input allocated is freed by the input. If it
    // left the module unloaded, loads the file again into a host that holds
    // the fresh defaults and returns the load's start lines, to be checked
    // as a fresh load's; otherwise returns nothing.
    std::optional<std::vector<std::string>> end()
    {
        devhost::Host& host = runner_.host();
        const bool loaded = runner_.plugin() != nullptr;
        resetSettings(loaded);
        host.resetPlay();
        clear(out_);
        clear(err_);
        if (loaded) {
            checkReset();
            host.setOptions(sessionOptions("").host); // the input's refusals go with it
            return std::nullopt;
        }
        runner_.runLine("plugin load");
        if (runner_.plugin() == nullptr) {
            harnessFault("cannot load the module again: " + err_.str());
        }
        std::vector<std::string> lines = checkedLines(out_.view());
        clear(out_);
        host.resetPlay();
        host.setOptions(sessionOptions("").host);
        return lines;
    }

private:
    static devhost::SessionOptions sessionOptions(const std::string& path)
    {
        devhost::SessionOptions options;
        options.modulePath = path;
        options.host.trace = true;
        return options;
    }

    // Every setting back to the default a fresh load registers; with
    // `tell`, each setting's handlers are then told, as a load does for a
    // held value, whatever the host's choices.
    void resetSettings(bool tell)
    {
        devhost::Host& host = runner_.host();
        for (std::size_t i = 0; i < model::settings.size(); ++i) {
            devhost::Setting* setting = host.settings().find(model::settings[i].name);
            if (setting == nullptr) {
                harnessFault(std::string("the kept host lost the setting ") + model::settings[i].name);
            }
            setting->defaultValue = freshDefaults_[i];
            setting->setByRun = false;
            if (setting->value == freshDefaults_[i]) {
                if (tell) {
                    host.notify(*setting, freshDefaults_[i]);
                }
                continue;
            }
            const std::string before = setting->value;
            setting->store(freshDefaults_[i]);
            if (tell) {
                host.notify(*setting, before);
            }
        }
    }

    // The model's start without a load must leave what its start with one
    // leaves, under every variant the fuzzer picks.
    static void checkModelStarts()
    {
        for (int i = 0; i < devhost::HostVariant::count; ++i) {
            const devhost::HostVariant hostVariant = devhost::HostVariant::fromIndex(i);
            const model::Variant variant = modelVariant(hostVariant);
            model::Module loaded(variant);
            loaded.start();
            model::Module kept(variant);
            kept.startLoaded();
            const model::State& a = loaded.state;
            const model::State& b = kept.state;
            const bool same = loaded.values == kept.values && loaded.loaded == kept.loaded &&
                              loaded.carHooks == kept.carHooks && a.blueOn == b.blueOn && a.orangeOn == b.orangeOn &&
                              sameFloat(a.minBlue, b.minBlue) && sameFloat(a.maxBlue, b.maxBlue) &&
                              sameFloat(a.minOrange, b.minOrange) && sameFloat(a.maxOrange, b.maxOrange) &&
                              a.backWall == b.backWall && a.record == b.record;
            if (!same) {
                harnessFault("the model's start without a load differs from its start under --variant " +
                             hostVariant.text());
            }
        }
    }

    // What a fresh load leaves that the reset does not write itself.
    void checkReset()
    {
        devhost::Host& host = runner_.host();
        if (host.eventHookCount() != 1 || host.postHookCount() != 0) {
            harnessFault("the kept host did not come back to one explode hook and no car-input hook");
        }
        for (const auto& setting : host.settings().all()) {
            if (setting->listeners.size() != 1) {
                harnessFault("the kept host's setting " + setting->name + " does not have exactly one handler");
            }
        }
        if (host.settings().all().size() != model::settings.size()) {
            harnessFault("the kept host holds settings the module does not register");
        }
    }

    std::ostringstream out_;
    std::ostringstream err_;
    devhost::ScriptRunner runner_;
    std::array<std::string, model::settings.size()> freshDefaults_;
};

// The numbers the settings' texts read as, by the host's getters, read again
// only when a text changes: most steps change none.
class ShownValues {
public:
    bool asBool(std::size_t setting, const std::string& text) { return read(setting, text).asInt != 0; }
    int asInt(std::size_t setting, const std::string& text) { return read(setting, text).asInt; }
    float asFloat(std::size_t setting, const std::string& text) { return read(setting, text).asFloat; }

private:
    struct Read {
        std::string text;
        bool valid = false;
        int asInt = 0;
        float asFloat = 0.0f;
    };
    const Read& read(std::size_t setting, const std::string& text)
    {
        Read& r = reads_[setting];
        if (!r.valid || r.text != text) {
            r.text = text;
            r.valid = true;
            r.asInt = model::intOf(text);
            r.asFloat = model::floatOf(text);
        }
        return r;
    }
    std::array<Read, model::settings.size()> reads_;
};

// Made in the first input, so that the host's start and the first load
// count in the coverage (libFuzzer counts only what inputs run). Never
// destroyed: at exit the module's own variables go first, and its plug-in
// must not be stopped after that.
KeptHost& keptHost()
{
    static KeptHost& kept = *new KeptHost(modulePath());
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer first runs an empty input and clears the coverage after it:
    // the host is made in the first real input, so that its start counts.
    if (size == 0) {
        return 0;
    }
    Bytes in(data, size);
    KeptHost& kept = keptHost();
    devhost::Host::Options options = hostChoices(in);
    model::Variant variant = modelVariant(options.variant);
    variant.refused = options.refusedCommands;

    // The script run so far, for a report: read again from the input.
    int stepsRun = 0;
    const auto script = [&] { return scriptOf(data, size, stepsRun); };

    kept.begin(std::move(options));
    devhost::ScriptRunner& runner = kept.runner();
    std::ostringstream& out = kept.out();
    std::ostringstream& err = kept.err();
    devhost::Host& host = runner.host();
    // Settings stay where they are in the host: found once.
    std::array<devhost::Setting*, model::settings.size()> held{};
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i] = host.settings().find(model::settings[i].name);
    }
    const auto shown = [&](std::size_t setting) -> const std::string& { return held[setting]->value; };

    // Every input starts from a fresh load's state. The model is the input's
    // own: what it allocates, the input frees, so that libFuzzer runs an
    // input again for a leak check only when the module or the host keep
    // something.
    model::Module module(variant);
    module.startLoaded();
    static ShownValues shownValues;
    // QDRL_FUZZ_SHOW=1 prints each line run and what it traced.
    static const bool show = std::getenv("QDRL_FUZZ_SHOW") != nullptr;
    const bool everySwitchObeyed = !module.switchOffRefused();

    CostlySteps costly;
    for (int steps = 0; steps < 64 && !in.done(); ++steps) {
        const Step step = nextStep(in, costly);
        ++stepsRun;

        // The model starts from what the host holds.
        for (std::size_t i = 0; i < held.size(); ++i) {
            module.values[i] = held[i]->value;
        }
        module.world = host.world();
        module.expected.clear();
        clear(err);

        runner.runLine(step.line);
        const bool refused = !err.view().empty();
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

        const std::string_view text = out.view();
        if (show) {
            std::fprintf(stderr, "> %s\n", step.line.c_str());
            forCheckedLines(text, [](std::string_view line) {
                std::fprintf(stderr, "  %.*s\n", static_cast<int>(line.size()), line.data());
            });
        }
        if (!checkedLinesAre(text, module.expected)) {
            finding(script(), "trace lines", module.expected.copy(), checkedLines(text));
        }
        // What the step printed, for the reports of the checks below.
        const auto actual = [&] { return checkedLines(text); };
        if (step.kind == Kind::tick || step.kind == Kind::explode) {
            const devhost::World& world = host.world();
            if (world.ballPresent != module.world.ballPresent ||
                !sameVector(world.ball.location, module.world.ball.location) ||
                !sameVector(world.ball.velocity, module.world.ball.velocity)) {
                finding(script(), "the ball", module.expected.copy(), actual());
            }
        }
        // The settings the host holds are the ones the model's commands left.
        for (std::size_t i = 0; i < held.size(); ++i) {
            const std::string& expected = module.values[i];
            if (!sameText(held[i]->value, expected)) {
                finding(script(), std::string("the value of ") + model::settings[i].name, {expected}, {held[i]->value});
            }
        }
        if (everySwitchObeyed && !module.recordingStateReachable()) {
            finding(script(), "the recording switches left the eleven reachable states", module.expected.copy(),
                    actual());
        }
        // While the module is loaded, what the host shows is what the module acts on.
        if (module.loaded) {
            const model::State& s = module.state;
            namespace at = model::at;
            bool agree = shownValues.asBool(at::blue, shown(at::blue)) == s.blueOn &&
                         shownValues.asBool(at::orange, shown(at::orange)) == s.orangeOn &&
                         sameFloat(shownValues.asFloat(at::minBlue, shown(at::minBlue)), s.minBlue) &&
                         sameFloat(shownValues.asFloat(at::maxBlue, shown(at::maxBlue)), s.maxBlue) &&
                         sameFloat(shownValues.asFloat(at::minOrange, shown(at::minOrange)), s.minOrange) &&
                         sameFloat(shownValues.asFloat(at::maxOrange, shown(at::maxOrange)), s.maxOrange) &&
                         shownValues.asInt(at::backWall, shown(at::backWall)) == s.backWall &&
                         shownValues.asBool(at::enabled, shown(at::enabled)) == (module.carHooks > 0);
            for (std::size_t i = 0; i < model::switchCount; ++i) {
                agree = agree && shownValues.asBool(at::firstSwitch + i, shown(at::firstSwitch + i)) == s.record[i];
            }
            if (!agree) {
                finding(script(), "the settings shown and the module's state disagree", module.expected.copy(),
                        actual());
            }
        }
        clear(out);
    }
    // An input that ends with the module unloaded has it loaded again, as
    // a fresh load into a host that holds the fresh defaults.
    if (const auto startLines = kept.end()) {
        model::Module fresh(variant);
        fresh.start();
        if (!(fresh.expected == *startLines)) {
            std::vector<std::string> lines = script();
            lines.emplace_back("# the module loaded again after the input");
            finding(lines, "the start of a load after the input", fresh.expected.copy(), *startLines);
        }
    }
    return 0;
}
