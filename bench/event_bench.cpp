// The shot filter's cost per car input event, through the development host
// with the real module file loaded, beside two references raised by the same
// event through the same host:
//   floor  a hook making only the six host queries the filter needs;
//   naive  the filter's decisions, its seven settings read from the host by
//          name on every event, as such plug-ins are often written.
// Also speedText against snprintf("%f") of the same values, and the heap
// allocations per event of each path. Events are raised directly, with the
// ball placed by hand, so no console line is timed. Also the cost of a frame
// of the ball's motion in the arena beside one in the simple world, and of
// whole frames of play in the arena with the filter on, and of aiming a shot
// in the arena at a point of a goal line, in reach and out of reach. Ends
// with a summary, one `key value` a line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../devhost/script/ScriptRunner.h"
#include "../devhost/sdk/ShotAim.h"
#include "../devhost/sdk/World.h"
#include "../events/BallSampling.h"
#include "../events/GameEvents.h"
#include "../events/SpeedText.h"

// Every heap allocation of the process (the module's and the host's too) is
// counted here.
namespace {
std::atomic<std::size_t> allocations{0};

void* countedAllocation(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// The console, discarded: printing is the host's business, not measured here.
class DiscardingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Where the ball is and what the filter makes of it.
enum class Path { midfield, zoneFilterOff, zoneTurnedBack, onlineMatch, notInGame };

struct Situation {
    devhost::MatchKind match = devhost::MatchKind::local;
    Vector location;
    Vector velocity;
    bool blueFilterOn = false;
};

Situation situationOf(Path path)
{
    const Vector midfield{0.0f, 0.0f, 93.0f};
    const Vector zone{0.0f, 5100.0f, 93.0f};
    const Vector towardOrange{0.0f, 2000.0f, 0.0f}; // 72.5 km/h: below the blue minimum
    switch (path) {
    case Path::midfield: return {devhost::MatchKind::local, midfield, towardOrange, true};
    case Path::zoneFilterOff: return {devhost::MatchKind::local, zone, towardOrange, false};
    case Path::zoneTurnedBack: return {devhost::MatchKind::local, zone, towardOrange, true};
    case Path::onlineMatch: return {devhost::MatchKind::online, zone, towardOrange, true};
    case Path::notInGame: return {devhost::MatchKind::none, zone, towardOrange, true};
    }
    return {};
}

// What runs on the car input event.
enum class Handler { filter, floor, naive };

// The floor: the host queries the filter cannot do without (online? in a
// game? the match, its ball, the ball's location and velocity), nothing else.
void floorQueries(GameWrapper& game)
{
    if (game.IsInOnlineGame() || !game.IsInGame()) {
        return;
    }
    ServerWrapper server = game.GetGameEventAsServer();
    if (!server) {
        return;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        return;
    }
    Vector location = ball.GetLocation();
    Vector velocity = ball.GetVelocity();
    benchmark::DoNotOptimize(location);
    benchmark::DoNotOptimize(velocity);
}

void logShot(CVarManagerWrapper& console, std::string_view prefix, float speed)
{
    char text[speedTextCapacity];
    char* const end = writeSpeedText(text, speed);
    std::string line;
    line.reserve(prefix.size() + static_cast<std::size_t>(end - text));
    line.append(prefix).append(text, end);
    console.log(std::move(line));
}

// The naive filter: the module's decisions and lines, but every setting is
// looked up by name and read from the host on every event.
void naiveFilter(CVarManagerWrapper& cvars, GameWrapper& game)
{
    const bool blueFilterOn = cvars.getCvar("qdrl_blue").getBoolValue();
    const bool orangeFilterOn = cvars.getCvar("qdrl_orange").getBoolValue();
    const float minBlue = cvars.getCvar("qdrl_min_blue").getFloatValue();
    const float maxBlue = cvars.getCvar("qdrl_max_blue").getFloatValue();
    const float minOrange = cvars.getCvar("qdrl_min_orange").getFloatValue();
    const float maxOrange = cvars.getCvar("qdrl_max_orange").getFloatValue();
    const std::int32_t backWall = cvars.getCvar("qdrl_back_wall").getIntValue();

    if (game.IsInOnlineGame()) {
        cvars.log("null server");
        return;
    }
    if (!game.IsInGame()) {
        return;
    }
    ServerWrapper server = game.GetGameEventAsServer();
    if (!server) {
        cvars.log("null server");
        return;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        return;
    }
    const Vector location = ball.GetLocation();
    const Vector velocity = ball.GetVelocity();
    const float speed = shotSpeed(velocity);
    const float w = static_cast<float>(backWall);
    const float minusW = static_cast<float>(-static_cast<std::int64_t>(backWall));
    const Vector reversed{velocity.x, -velocity.y, velocity.z};
    if (location.y > w && velocity.y > 0.0f) {
        logShot(cvars, "shot taken at orange net ", speed);
        if (blueFilterOn && (minBlue > speed || speed > maxBlue)) {
            ball.SetVelocity(reversed);
        }
    } else if (location.y < minusW && velocity.y < 0.0f) {
        logShot(cvars, "shot taken at blue net ", speed);
        if (orangeFilterOn && (minOrange > speed || speed > maxOrange)) {
            ball.SetVelocity(reversed);
        }
    }
}

std::string modulePath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qdrl.so").string();
}

// The development host with the module loaded and one handler on the car
// input event: the module's filter (qdrl_enabled 1), or a hook of a session
// of the benchmark's own, registered through the host's SDK as a plug-in's.
class Stage {
public:
    Stage(Handler handler, const Situation& situation) : runner_(options(), console_, errors_)
    {
        if (!runner_.start()) {
            return;
        }
        runner_.runLine(handler == Handler::filter ? "qdrl_enabled 1" : "qdrl_enabled 0");
        runner_.runLine(situation.blueFilterOn ? "qdrl_blue 1" : "qdrl_blue 0");
        devhost::Host& host = runner_.host();
        if (handler != Handler::filter) {
            session_ = &host.newSession();
            cvars_ = host.makeCvarManager(*session_);
            game_ = host.makeGameWrapper(*session_);
            CVarManagerWrapper& cvars = *cvars_;
            GameWrapper& game = *game_;
            if (handler == Handler::floor) {
                game.HookEventWithCallerPost<CarWrapper>(
                    carInputEvent, [&game](CarWrapper, void*, const std::string&) { floorQueries(game); });
            } else {
                game.HookEventWithCallerPost<CarWrapper>(
                    carInputEvent,
                    [&cvars, &game](CarWrapper, void*, const std::string&) { naiveFilter(cvars, game); });
            }
        }
        devhost::World& world = host.world();
        world.match = situation.match;
        world.ball.location = situation.location;
        world.ball.velocity = situation.velocity;
        ready_ = errors_.str().empty();
    }
    ~Stage()
    {
        if (session_ != nullptr) {
            runner_.host().dropCallables(*session_);
        }
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    bool ready() const { return ready_; }
    std::string errors() const { return errors_.str(); }
    devhost::Host& host() { return runner_.host(); }

private:
    static devhost::SessionOptions options()
    {
        devhost::SessionOptions options;
        options.modulePath = modulePath();
        return options;
    }

    DiscardingBuffer discarded_;
    std::ostream console_{&discarded_};
    std::ostringstream errors_;
    devhost::ScriptRunner runner_;
    devhost::ModuleSession* session_ = nullptr;
    std::shared_ptr<CVarManagerWrapper> cvars_;
    std::shared_ptr<GameWrapper> game_;
    bool ready_ = false;
};

// Raises the car input event of `cars` cars per iteration.
void raiseEvents(benchmark::State& state, Handler handler, Path path, int cars)
{
    const Situation situation = situationOf(path);
    Stage stage(handler, situation);
    if (!stage.ready()) {
        state.SkipWithError(("the host could not be set up: " + stage.errors()).c_str());
        return;
    }
    devhost::Host& host = stage.host();
    devhost::Actor& ball = host.world().ball;
    std::vector<std::uintptr_t> carHandles;
    for (int i = 0; i < cars; ++i) {
        carHandles.push_back(reinterpret_cast<std::uintptr_t>(&host.world().cars[static_cast<std::size_t>(i)]));
    }
    const std::size_t allocationsBefore = allocations.load();
    for (auto _ : state) {
        // A shot turned back is put back, so that every event sees the same ball.
        ball.velocity = situation.velocity;
        for (std::uintptr_t car : carHandles) {
            host.firePostEvent(carInputEvent, car);
        }
    }
    const double events = static_cast<double>(state.iterations()) * cars;
    state.counters["allocs_per_event"] = static_cast<double>(allocations.load() - allocationsBefore) / events;
    state.SetItemsProcessed(state.iterations() * cars);
    // The outcome on the last event must be the path's: the measurement is of what it claims.
    const bool reversed = ball.velocity.y != situation.velocity.y;
    const bool expectReversed =
        handler != Handler::floor && path == Path::zoneTurnedBack && situation.blueFilterOn;
    if (reversed != expectReversed) {
        state.SkipWithError("the ball's velocity is not what this path leaves");
    }
}

// A ball launched from the centre spot, launched again at a goal and after
// ten seconds of play: in the arena it flies, bounces and rolls; in the
// simple world it flies between the walls.
class Play {
public:
    explicit Play(devhost::World& world) : world_(world) { launch(); }
    void after(devhost::Goal goal)
    {
        if (goal != devhost::Goal::none || ++frames_ == 1200) {
            launch();
        }
    }

private:
    void launch()
    {
        frames_ = 0;
        world_.placeBallAtCentre();
        world_.ball.velocity = Vector{300.0f, 4000.0f, 600.0f}; // 144 km/h: within the limits
    }
    devhost::World& world_;
    int frames_ = 0;
};

// One frame of the ball's motion alone.
void moveBall(benchmark::State& state, bool arena)
{
    devhost::World world;
    world.inArena = arena;
    Play play(world);
    for (auto _ : state) {
        const devhost::Goal goal = world.moveBall();
        benchmark::DoNotOptimize(world.ball.location);
        play.after(goal);
    }
}

// Frames of play in the arena through the host, as `tick` plays them: the
// module's filter on one car's input event, the ball's motion, the goals.
// One iteration is a million frames.
void millionArenaFrames(benchmark::State& state)
{
    DiscardingBuffer discarded;
    std::ostream console(&discarded);
    std::ostringstream errors;
    devhost::SessionOptions options;
    options.modulePath = modulePath();
    options.host.arena = true;
    devhost::ScriptRunner runner(options, console, errors);
    if (!runner.start()) {
        state.SkipWithError(("the host could not be set up: " + errors.str()).c_str());
        return;
    }
    runner.runLine("qdrl_enabled 1");
    runner.runLine("qdrl_blue 1");
    devhost::Host& host = runner.host();
    Play play(host.world());
    std::size_t goals = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 1000000; ++frame) {
            const std::size_t before = host.seen().goals.size();
            host.tick();
            const bool scored = host.seen().goals.size() != before;
            goals += scored ? 1 : 0;
            play.after(scored ? devhost::Goal::orangeNet : devhost::Goal::none);
        }
        lines += host.seen().logCount;
        host.clearSeen();
    }
    if (goals == 0 || lines == 0 || !errors.str().empty()) {
        state.SkipWithError("the play was not what it claims: no goal, no shot judged, or an error");
    }
}

// A shot aimed from the centre spot at the middle of the orange net's line,
// as `shoot blue KMH at 0 300` aims it in the arena: the search for the lower
// path, and when out of reach the search for the speed needed.
void aimedShot(benchmark::State& state, float kmh, bool inReach)
{
    std::int64_t frames = 0;
    bool asClaimed = true;
    for (auto _ : state) {
        const devhost::ShotAim aim = devhost::aimShot(devhost::Goal::orangeNet, kmh / 0.036f, 0.0f, 300.0f);
        benchmark::DoNotOptimize(aim.velocity);
        frames += aim.framesFlown;
        asClaimed = asClaimed && aim.velocity.has_value() == inReach;
    }
    state.counters["frames_per_aim"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    if (!asClaimed) {
        state.SkipWithError(inReach ? "the aim was refused" : "the aim was not refused");
    }
}

// Speeds of random shots, the same for both text benchmarks.
const std::vector<float>& textSpeeds()
{
    static const std::vector<float> speeds = [] {
        std::mt19937 random(12);
        std::uniform_real_distribution<float> component(-6000.0f, 6000.0f);
        std::vector<float> values(4096);
        for (float& value : values) {
            value = shotSpeed(Vector{component(random), component(random), component(random)});
        }
        return values;
    }();
    return speeds;
}

void textBySpeedText(benchmark::State& state)
{
    const std::vector<float>& speeds = textSpeeds();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = speedText(speeds[i++ % speeds.size()]);
        benchmark::DoNotOptimize(text.data());
    }
}

void textBySnprintf(benchmark::State& state)
{
    const std::vector<float>& speeds = textSpeeds();
    std::size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        const int length =
            std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(speeds[i++ % speeds.size()]));
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(length);
    }
}

struct EventBenchmark {
    const char* name;
    Handler handler;
    Path path;
    int cars;
};

constexpr EventBenchmark eventBenchmarks[] = {
    {"filter/midfield", Handler::filter, Path::midfield, 1},
    {"filter/zone_filter_off", Handler::filter, Path::zoneFilterOff, 1},
    {"filter/zone_turned_back", Handler::filter, Path::zoneTurnedBack, 1},
    {"filter/online_match", Handler::filter, Path::onlineMatch, 1},
    {"filter/not_in_game", Handler::filter, Path::notInGame, 1},
    {"floor/midfield", Handler::floor, Path::midfield, 1},
    {"naive/midfield", Handler::naive, Path::midfield, 1},
    {"naive/zone_turned_back", Handler::naive, Path::zoneTurnedBack, 1},
    {"frame/eight_cars_zone_filter_off", Handler::filter, Path::zoneFilterOff, 8},
};

// Collects each benchmark's CPU times and allocation counts as they are
// reported, for the summary. With repetitions, only the aggregates are shown.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) {
            ConsoleReporter::ReportRuns(shown);
        }
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians_[name] = run.GetAdjustedCPUTime();
                }
                continue;
            }
            times_[name].push_back(run.GetAdjustedCPUTime());
            const auto counter = run.counters.find("allocs_per_event");
            if (counter != run.counters.end()) {
                double& most = allocs_[name];
                most = std::max(most, counter->second.value);
            }
        }
    }

    bool failed() const { return failed_; }

    // The median CPU time per iteration over the repetitions.
    double median(const std::string& name) const
    {
        if (const auto found = medians_.find(name); found != medians_.end()) {
            return found->second;
        }
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.empty()) {
            return 0.0;
        }
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    }
    // The least and the most CPU time per iteration over the repetitions.
    std::pair<double, double> range(const std::string& name) const
    {
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.empty()) {
            return {0.0, 0.0};
        }
        const auto [least, most] = std::minmax_element(found->second.begin(), found->second.end());
        return {*least, *most};
    }
    // The most allocations per event seen in any repetition.
    double allocs(const std::string& name) const
    {
        const auto found = allocs_.find(name);
        return found == allocs_.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
    std::map<std::string, double> allocs_;
    bool failed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    for (const EventBenchmark& b : eventBenchmarks) {
        benchmark::RegisterBenchmark(
            b.name, [b](benchmark::State& state) { raiseEvents(state, b.handler, b.path, b.cars); });
    }
    benchmark::RegisterBenchmark("frame/simple_world", [](benchmark::State& state) { moveBall(state, false); });
    benchmark::RegisterBenchmark("frame/arena", [](benchmark::State& state) { moveBall(state, true); });
    benchmark::RegisterBenchmark("play/arena_million_frames", millionArenaFrames)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("aim/in_reach", [](benchmark::State& state) { aimedShot(state, 100.0f, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("aim/out_of_reach", [](benchmark::State& state) { aimedShot(state, 60.0f, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text/speedText", textBySpeedText);
    benchmark::RegisterBenchmark("text/snprintf", textBySnprintf);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char* numerator, const char* denominator) {
        const double below = reporter.median(denominator);
        return below > 0.0 ? reporter.median(numerator) / below : 0.0;
    };
    // What each design adds to the floor (the host's own queries), from the
    // medians, with the noise beside it: the least and the most any
    // repetition of the three benchmarks took.
    const double floorTime = reporter.median("floor/midfield");
    const double filterAdds = reporter.median("filter/midfield") - floorTime;
    const double naiveAdds = reporter.median("naive/midfield") - floorTime;
    const auto show = [&](const char* name) {
        const auto [least, most] = reporter.range(name);
        std::printf("  %-16s median %7.2f ns  min %7.2f  max %7.2f\n", name, reporter.median(name), least, most);
    };
    std::printf("\nCPU time per event over the repetitions\n");
    show("floor/midfield");
    show("filter/midfield");
    show("naive/midfield");
    std::printf("\nsummary (medians of CPU time per iteration)\n");
    // A filter that adds nothing measurable makes the ratio unbounded.
    const double addedRatio = filterAdds > 0.0 ? naiveAdds / filterAdds : (naiveAdds > 0.0 ? INFINITY : 0.0);
    std::printf("added_cost_naive_vs_filter %.3f\n", addedRatio);
    std::printf("filter_vs_floor %.3f\n", ratio("filter/midfield", "floor/midfield"));
    // Information only: the whole naive filter over the whole filter counts
    // the host's own queries twice over, which no filter can make cheaper.
    std::printf("naive_vs_filter %.3f\n", ratio("naive/midfield", "filter/midfield"));
    std::printf("speedtext_vs_snprintf %.3f\n", ratio("text/snprintf", "text/speedText"));
    // The arena's frame over the simple world's: the ratio of the medians, and
    // the most and least it could be from the repetitions' extremes.
    const auto [simpleLeast, simpleMost] = reporter.range("frame/simple_world");
    const auto [arenaLeast, arenaMost] = reporter.range("frame/arena");
    std::printf("arena_vs_simple_frame %.3f\n", ratio("frame/arena", "frame/simple_world"));
    std::printf("arena_vs_simple_frame_range %.3f %.3f\n", simpleMost > 0.0 ? arenaLeast / simpleMost : 0.0,
                simpleLeast > 0.0 ? arenaMost / simpleLeast : 0.0);
    const auto [millionLeast, millionMost] = reporter.range("play/arena_million_frames");
    std::printf("arena_million_frames_ms %.1f\n", reporter.median("play/arena_million_frames"));
    std::printf("arena_million_frames_ms_range %.1f %.1f\n", millionLeast, millionMost);
    std::printf("aim_in_reach_us %.1f\n", reporter.median("aim/in_reach"));
    std::printf("aim_out_of_reach_us %.1f\n", reporter.median("aim/out_of_reach"));
    std::printf("allocs_noline %g\n", reporter.allocs("filter/midfield"));
    std::printf("allocs_line %g\n",
                std::max(reporter.allocs("filter/zone_filter_off"), reporter.allocs("filter/zone_turned_back")));
    return reporter.failed() ? 1 : 0;
}
