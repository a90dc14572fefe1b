// The module fuzzer's counters for the module's edges, kept for the whole run
// and handed to libFuzzer as one more instrumented region with its table of
// edges, so that they guide the fuzzer and count in its coverage like the
// host's own edges. ModuleEdges.cpp, built into the module, fills them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
void __sanitizer_cov_pcs_init(const std::uintptr_t* start, const std::uintptr_t* stop);
}

namespace {

// Several times what the module has (about 600 edges in the fuzzer's build):
// libFuzzer reads every counter after every input, so no more than that.
constexpr std::size_t capacity = 1 << 12;
std::uint8_t counters[capacity];
// libFuzzer's table gives each counter an address and flags; an edge of the
// module has no fixed address (each load may map it elsewhere), so each is
// named by its counter's address, never by a function's entry (flags 0).
std::uintptr_t edgeTable[2 * capacity];

__attribute__((constructor)) void registerModuleEdges()
{
    for (std::size_t i = 0; i < capacity; ++i) {
        edgeTable[2 * i] = reinterpret_cast<std::uintptr_t>(&counters[i]);
        edgeTable[2 * i + 1] = 0;
    }
    __sanitizer_cov_8bit_counters_init(counters, counters + capacity);
    __sanitizer_cov_pcs_init(edgeTable, edgeTable + 2 * capacity);
}

} // namespace

extern "C" std::uint8_t* qdrl_fuzz_module_edges(std::size_t edges)
{
    if (edges > capacity) {
        std::fprintf(stderr, "module_fuzzer: the module has %zu edges, more than the %zu counters kept for them\n",
                     edges, capacity);
        std::abort();
    }
    return counters;
}
