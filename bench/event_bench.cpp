// Cost of the shot filter per car input event, through the real module and
// the development host: a frame raises one event per car.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "../devhost/cli/ScriptRunner.h"

namespace {

std::string modulePath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qdrl.so").string();
}

void frames(benchmark::State& state, const char* ball)
{
    std::ostringstream out;
    std::ostringstream err;
    devhost::RunnerOptions options;
    options.modulePath = modulePath();
    devhost::ScriptRunner runner(options, out, err);
    if (!runner.start()) {
        state.SkipWithError(err.str().c_str());
        return;
    }
    runner.runLine("qdrl_enabled 1");
    runner.runLine("cars 8");
    devhost::Host& host = runner.host();
    for (auto _ : state) {
        runner.runLine(ball); // the same position every frame
        host.tick();
        out.str("");
    }
    state.SetItemsProcessed(state.iterations() * 8);
    state.SetLabel("items are car input events");
}

void ballAtTheCentre(benchmark::State& state)
{
    frames(state, "ball 0 0 93 0 2000 0");
}

void shotLoggedOnEveryEvent(benchmark::State& state)
{
    frames(state, "ball 0 5100 93 0 2000 0");
}

} // namespace

BENCHMARK(ballAtTheCentre);
BENCHMARK(shotLoggedOnEveryEvent);
BENCHMARK_MAIN();
