// Built into the module only for the module fuzzer (preset fuzz). The module
// is compiled to call these for every edge of its code; they count each edge
// in the fuzzer's own counters (ModuleEdgeCounters.cpp), which outlive every
// load of the module. libFuzzer counts a library's edges in the library's own
// memory, and the fuzzer unloads the module for real: those counters would go
// with it. Hidden, so the module's calls stay inside the module.
#include <cstddef>
#include <cstdint>

extern "C" {
// The fuzzer's counters for `edges` edges; absent in any other program.
__attribute__((weak)) std::uint8_t* qdrl_fuzz_module_edges(std::size_t edges);
}

namespace {
std::uint8_t* counters = nullptr;
}

// Numbers the edges 1, 2, ... in the order the file lists them, the same at
// every load, so an edge keeps its counter across loads.
extern "C" __attribute__((visibility("hidden"), no_sanitize("coverage"))) void
__sanitizer_cov_trace_pc_guard_init(std::uint32_t* start, std::uint32_t* stop)
{
    if (start == stop || *start != 0) {
        return;
    }
    std::uint32_t edges = 0;
    for (std::uint32_t* guard = start; guard < stop; ++guard) {
        *guard = ++edges;
    }
    counters = qdrl_fuzz_module_edges != nullptr ? qdrl_fuzz_module_edges(edges) : nullptr;
}

extern "C" __attribute__((visibility("hidden"), no_sanitize("coverage"))) void
__sanitizer_cov_trace_pc_guard(std::uint32_t* guard)
{
    if (counters == nullptr) {
        return;
    }
    std::uint8_t& counter = counters[*guard - 1];
    if (counter != 255) { // a count that wrapped to 0 would read as an edge not taken
        ++counter;
    }
}
