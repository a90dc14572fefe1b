// Drives the real module file through the development host, in process, with
// random sequences of console lines, world changes, events and reloads, and
// after every step checks the module against the reference model: the trace
// lines (logged lines, commands issued, hooks asked for, velocities written),
// the ball, the settings the host holds, and the recording switches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../devhost/cli/ScriptRunner.h"
#include "../devhost/sdk/NumberText.h"
#include "ModuleModel.h"

namespace {

// Reads the fuzzer's bytes; past the end every read gives 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int pick(int count) { return byte() % count; }
    float rawFloat()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits = bits << 8 | byte();
        }
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::string modulePath()
{
    const char* path = std::getenv("QDRL_MODULE");
    if (path != nullptr) {
        return path;
    }
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qdrl.so").string();
}

std::string settingValue(Bytes& in, const std::string& name)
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
    (void)name;
}

float coordinate(Bytes& in, bool alongField)
{
    static const float ys[] = {5100, -5100, 5041, -5041, 5040, -5040, 0, -0.0f, 5300, -5300, 5200, -5200};
    static const float others[] = {0, 93, 500, -500, 900, 3000};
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
    static const float speeds[] = {0, 2000, -2000, 2500, -2500, 5000, -5000, 10000, -10000, 1, -1};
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
    std::string name; // set
    int frames = 0;   // tick
};

Step make(Kind kind, std::string line, std::string name = {}, int frames = 0)
{
    return Step{kind, std::move(line), std::move(name), frames};
}

Step nextStep(Bytes& in)
{
    switch (in.pick(16)) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const std::string name = model::settings[static_cast<std::size_t>(in.pick(14))].name;
        return make(Kind::set, name + " " + settingValue(in, name), name);
    }
    case 4: {
        const std::string name = model::settings[static_cast<std::size_t>(in.pick(14))].name;
        return make(Kind::query, name, name);
    }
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
        return make(Kind::tick, "tick " + std::to_string(frames), {}, frames);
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

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// The lines the model speaks about: everything traced, and the goal lines.
std::vector<std::string> checkedLines(const std::vector<std::string>& all)
{
    std::vector<std::string> kept;
    for (const std::string& line : all) {
        if ((!line.empty() && line[0] == '[') || line.rfind("goal in the ", 0) == 0) {
            kept.push_back(line);
        }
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    devhost::RunnerOptions options;
    options.modulePath = modulePath();
    options.host.trace = true;
    // The first byte chooses one of the host's sixteen variants.
    options.host.variant = devhost::HostVariant::fromIndex(in.byte() % devhost::HostVariant::count);
    model::Variant variant;
    variant.deferred = options.host.variant.deferredCommands;
    variant.addHooks = options.host.variant.addHooks;
    variant.silentSameValue = options.host.variant.silentSameValue;
    variant.reportAllHeld = options.host.variant.reportAllHeld;

    std::ostringstream out;
    std::ostringstream err;
    devhost::ScriptRunner runner(options, out, err);
    if (!runner.start()) {
        std::fprintf(stderr, "cannot load %s: %s\n", options.modulePath.c_str(), err.str().c_str());
        std::abort();
    }
    devhost::Host& host = runner.host();
    model::Module module(variant);
    for (const auto& setting : model::settings) {
        module.values[setting.name] = host.settings().find(setting.name)->value;
    }
    // QDRL_FUZZ_SHOW=1 prints each line run and what it traced.
    static const bool show = std::getenv("QDRL_FUZZ_SHOW") != nullptr;
    std::vector<std::string> script = {"# --variant " + options.host.variant.text()};

    for (int steps = 0; steps < 64 && !in.done(); ++steps) {
        const Step step = nextStep(in);
        script.push_back(step.line);

        // The model starts from what the host holds.
        for (const auto& setting : model::settings) {
            module.values[setting.name] = host.settings().find(setting.name)->value;
        }
        module.world = host.world();
        module.expected.clear();
        const std::size_t outBefore = out.str().size();
        const std::size_t errBefore = err.str().size();

        runner.runLine(step.line);
        const bool refused = err.str().size() != errBefore;

        switch (step.kind) {
        case Kind::set:
            if (!refused) {
                module.userSet(step.name, host.settings().find(step.name)->value);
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

        const std::vector<std::string> actual = checkedLines(lines(out.str().substr(outBefore)));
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
        for (const auto& setting : model::settings) {
            if (host.settings().find(setting.name)->value != module.values[setting.name]) {
                finding(script, std::string("the value of ") + setting.name, {module.values[setting.name]},
                        {host.settings().find(setting.name)->value});
            }
        }
        if (!module.recordingStateReachable()) {
            finding(script, "the recording switches left the eleven reachable states", module.expected, actual);
        }
        // While the module is loaded, what the host shows is what the module acts on.
        if (module.loaded) {
            const auto shown = [&](const char* name) { return host.settings().find(name)->value; };
            const model::State& s = module.state;
            const bool agree = model::boolOf(shown("qdrl_blue")) == s.blueOn &&
                               model::boolOf(shown("qdrl_orange")) == s.orangeOn &&
                               sameFloat(model::floatOf(shown("qdrl_min_blue")), s.minBlue) &&
                               sameFloat(model::floatOf(shown("qdrl_max_blue")), s.maxBlue) &&
                               sameFloat(model::floatOf(shown("qdrl_min_orange")), s.minOrange) &&
                               sameFloat(model::floatOf(shown("qdrl_max_orange")), s.maxOrange) &&
                               model::intOf(shown("qdrl_back_wall")) == s.backWall &&
                               model::boolOf(shown("qdrl_update_min_blue")) == s.record[model::minBlue] &&
                               model::boolOf(shown("qdrl_update_min_orange")) == s.record[model::minOrange] &&
                               model::boolOf(shown("qdrl_update_min_all")) == s.record[model::minAll] &&
                               model::boolOf(shown("qdrl_update_max_blue")) == s.record[model::maxBlue] &&
                               model::boolOf(shown("qdrl_update_max_orange")) == s.record[model::maxOrange] &&
                               model::boolOf(shown("qdrl_update_max_all")) == s.record[model::maxAll] &&
                               model::boolOf(shown("qdrl_enabled")) == (module.carHooks > 0);
            if (!agree) {
                finding(script, "the settings shown and the module's state disagree", module.expected, actual);
            }
        }
    }
    runner.finish();
    return 0;
}
