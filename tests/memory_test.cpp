// The host's memory stays flat over a long session of reloads and recreates:
// it keeps no record of plug-ins, manager objects or releases that are gone.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#if defined(__linux__)
#    include <unistd.h>
#endif

#include "../devhost/script/ScriptRunner.h"
#include "support/HostRun.h"
#include "support/Sanitizer.h"

namespace {

#if defined(__linux__)
// Resident memory in KiB, from /proc/self/statm (second field, in pages).
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Memory, StaysFlatOverTenThousandReloadsAndRecreates)
{
    if (underSanitizer) {
        GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: resident size says nothing here";
    }
    std::ostringstream err;
    std::ofstream console("/dev/null");
    devhost::SessionOptions options;
    options.modulePath = modulePath();
    devhost::ScriptRunner runner(options, console, err);
    ASSERT_TRUE(runner.start()) << err.str();

    // Each cycle: the module unloaded and loaded again, its object recreated,
    // the filter's hook installed, a recording switch on, and events between.
    const char* const cycle[] = {
        "plugin unload",
        "plugin load",
        "qdrl_enabled 1",
        "qdrl_update_min_blue 1",
        "qdrl_blue 1",
        "shoot blue 300",
        "tick 2",
        "explode",
        "plugin recreate",
        "qdrl_enabled 1",
        "shoot orange 50",
        "ball 0 5300 93 0 2500 0",
        "tick",
        "explode",
    };
    long afterThousand = 0;
    for (int i = 1; i <= 10000; ++i) {
        for (const char* line : cycle) {
            runner.runLine(line);
        }
        if (i == 1000) {
            afterThousand = residentKiB();
        }
    }
    const long afterTenThousand = residentKiB();
    ASSERT_FALSE(runner.failed()) << err.str();
    EXPECT_EQ(runner.host().liveSessions(), 1u);
    EXPECT_EQ(runner.host().liveManagers(), 2u);
    EXPECT_EQ(runner.host().releasedManagers().size(), devhost::Host::releasedLogSize);
    std::cout << "[ figures  ] resident memory after 1,000 cycles " << afterThousand << " KiB, after 10,000 "
              << afterTenThousand << " KiB\n";
    // A record of every load, manager object and release (about 0.3 KB a
    // reload or recreate) grew by megabytes over the 9,000 cycles.
    EXPECT_LT(afterTenThousand - afterThousand, 256);
}
#endif

} // namespace
