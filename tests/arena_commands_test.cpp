// The arena through qdrl-host's commands: the arena command's change of field
// and the way back, restart beside it, shots aimed with from and at, and their errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "../devhost/saving/FileWrite.h"
#include "support/HostRun.h"
#include "support/ScratchFolder.h"

namespace {

using Lines = std::vector<std::string>;

// The ball's line without its words: X Y Z VX VY VZ.
std::vector<double> ballNumbers(const std::string& line)
{
    // Any remaining word has to begin with a number, as std::stod throws otherwise. A line of
    // another kind therefore ends the test instead of giving fewer numbers.
    std::istringstream words(line);
    std::string word;
    std::vector<double> numbers;
    while (words >> word) {
        if (word != "ball" && word != "at" && word != "moving") {
            numbers.push_back(std::stod(word));
        }
    }
    return numbers;
}

TEST(ArenaCommand, ChangesTheFieldKeepingTheModuleAndEverySetting)
{
    // The same ball at 9000 units/s is placed before the change, in the arena and after the
    // return, so the output shows the cap of 6000 arriving and leaving again. The trace stays on
    // because the hook and registration lines are counted below.
    const HostRun run = runHost("qdrl_enabled 1\nqdrl_blue 1\nqdrl_max_blue 150\n"
                                "ball 0 0 500 0 9000 0\nball\n"
                                "arena\nqdrl_max_blue\nball\nball 0 0 500 0 9000 0\nball\nstatus\n"
                                "arena off\nqdrl_max_blue\nball\nball 0 0 500 0 9000 0\nball\nstatus\n");
    EXPECT_EQ(run.err, "");
    // The filter's hook, put in once by qdrl_enabled 1, stays: nothing was loaded again.
    EXPECT_EQ(linesStartingWith(run.out, "[hook-post] ").size(), 1u);
    // With the registration and hook lines taken out, what is left can be compared whole, order
    // included.
    Lines out = withoutRegistration(run.out);
    std::erase_if(out, [](const std::string& line) { return line.starts_with("[hook-post] "); });
    // A new match in the arena: the settings kept, the ball on the arena's centre spot; and back.
    EXPECT_EQ(out,
              (Lines{"ball at 0 0 500 moving 0 9000 0", R"(qdrl_max_blue = "150")", "ball at 0 0 91.25 moving 0 0 0",
                     "ball at 0 0 500 moving 0 6000 0", // held to the cap
                     "filters: qdrl_enabled on, qdrl_blue on, qdrl_orange off",
                     "limits: blue 100.000000 to 150, orange 100.000000 to 220.000000", "qdrl_back_wall: 5040",
                     "recording: none", "field: the arena", R"(qdrl_max_blue = "150")", "ball at 0 0 93 moving 0 0 0",
                     "ball at 0 0 500 moving 0 9000 0", "filters: qdrl_enabled on, qdrl_blue on, qdrl_orange off",
                     "limits: blue 100.000000 to 150, orange 100.000000 to 220.000000", "qdrl_back_wall: 5040",
                     "recording: none", "field: the simple field"}));
    // Registered once: the module was never unloaded and loaded again.
    EXPECT_EQ(linesStartingWith(run.out, "[register] qdrl_max_blue").size(), 1u);
}

TEST(RestartCommand, SaysWhatItResetWithoutAConfigFile)
{
    // The registered default is made from filterState, so "220.000000" also shows that the restart
    // began with a fresh state: one that had kept the 150 would have registered that as the
    // default.
    const HostRun run = runHost("qdrl_max_blue 150\nrestart\nqdrl_max_blue\n", {.trace = false});
    EXPECT_EQ(run.err, "");
    const Lines out = withoutRegistration(run.out);
    EXPECT_EQ(out, (Lines{"restart: no --config keeps the settings: every setting is back at its default",
                          R"(qdrl_max_blue = "220.000000")"}));
}

TEST(RestartCommand, ASaveThatFailsKeepsTheSession)
{
    // Whatever stops the save (a read-only file, a lock another run left),
    // the session keeps its settings and the line fails with the reason.
    const ScratchFolder folder;
    // The wait for another run's lock is not what is tested here: short.
    const auto usualWait = devhost::lockWait;
    devhost::lockWait = std::chrono::milliseconds(50);
    // A destructor puts the wait back because a failing ASSERT returns from the test at once; the
    // short wait would otherwise stay in force for later tests in the same process.
    const struct WaitBack {
        std::chrono::milliseconds wait;
        ~WaitBack() { devhost::lockWait = wait; }
    } waitBack{usualWait};
    // Each case stops the save in one way, and reason is the part of the error output that must
    // name it.
    const struct {
        const char* what;
        bool readOnly;
        bool lockLeft;
        std::string reason;
    } cases[] = {
#if defined(_WIN32)
        {"read-only", true, false, "the file is read-only; it is left as it was"},
#else
        {"read-only", true, false, "no write permission (mode 444); the file is left as it was"},
#endif
        {"a lock left behind", false, true, ".cfg.lock if no qdrl-host is running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string config = folder.write(std::string(c.what) + ".cfg", "qdrl_min_blue \"90\"\n");
        if (c.readOnly) {
            // Replaces all permissions with read for owner, group and others, which is the mode
            // 444 quoted in the expected reason.
            std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
        }
        if (c.lockLeft) {
            // The lock's name is the config file's full name plus ".lock", and it exists before
            // the host starts, so the save meets it.
            folder.write(std::string(c.what) + ".cfg.lock", "another run\n");
        }
        // restart is the third line of the script, hence "test:3" in the message expected below.
        // The queries after it show what the session still holds.
        const HostRun run = runHost("qdrl_enabled 1\nqdrl_max_blue 150\nrestart\nqdrl_max_blue\nqdrl_enabled\n"
                                    "qdrl_min_blue\n",
                                    {.trace = false, .config = config});
        EXPECT_TRUE(run.failed);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("qdrl-host: test:3: restart: not done, since the settings could not be saved (above): "
                               "the module is loaded again with every setting as it was\n"),
                  std::string::npos)
            << run.err;
        const Lines out = withoutRegistration(run.out);
        // Guards the end() - 3 below, which would reach before the first element if fewer lines
        // were printed.
        ASSERT_GE(out.size(), 3u);
        // Two values come from the script and the 90 comes from the config file, so settings from
        // both sources have to survive the failed restart.
        EXPECT_EQ(Lines(out.end() - 3, out.end()),
                  (Lines{R"(qdrl_max_blue = "150")", R"(qdrl_enabled = "1")", R"(qdrl_min_blue = "90")"}));
        // Windows does not delete a read-only file, so write permission is added back before the
        // scratch folder is cleared. Removing the lock is harmless in the read-only case, since
        // remove only returns false for a path that does not exist.
        std::filesystem::permissions(config, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        std::filesystem::remove(config + ".lock");
    }
}

TEST(ArenaCommand, TheBallCommandHoldsAnInfiniteVelocityToTheCap)
{
    // Along its infinite parts: scaling them would give not-a-number.
    const HostRun run = runHost("arena\nball 0 0 500 inf 0 0\nball\nball 0 0 500 -inf 7 inf\nball\n",
                                {.trace = false});
    EXPECT_EQ(run.err, "");
    // Two infinite parts share the cap equally and keep their signs: 6000 divided by the square
    // root of 2 is about 4242.64. The finite 7 counts for nothing beside them and becomes 0.
    EXPECT_EQ(withoutRegistration(run.out),
              (Lines{"ball at 0 0 500 moving 6000 0 0", "ball at 0 0 500 moving -4242.6406 0 4242.6406"}));
}

TEST(ArenaCommand, RefusesAnotherWord)
{
    const HostRun run = runHost("arena yes\nball\n", {.trace = false});
    EXPECT_EQ(run.err, "qdrl-host: test:1: usage: arena [on|off]\n");
    // The height tells the fields apart: a new match puts the ball at 93 in the simple field and
    // at 91.25 in the arena, so 93 shows that the refused word changed nothing.
    EXPECT_EQ(withoutRegistration(run.out), (Lines{"ball at 0 0 93 moving 0 0 0"}));
}

TEST(Shoot, InTheSimpleFieldRunsAlongTheGroundAndRefusesAiming)
{
    // A speed in km/h divided by 0.036 gives units per second, so 150 becomes about 4166.67, all
    // of it along y. The ball is printed before the two refused shots, which add only error lines.
    const HostRun run = runHost("shoot blue 150\nball\nshoot orange 150 at 0 300\nshoot blue 150 from 0 0 93\n",
                                {.trace = false});
    EXPECT_EQ(withoutRegistration(run.out), (Lines{"ball at 0 0 93 moving 0 4166.6665 0"}));
    const std::string refused = ": shoot: from and at aim a shot in the arena only (--arena, or the arena command)\n";
    EXPECT_EQ(run.err, "qdrl-host: test:3" + refused + "qdrl-host: test:4" + refused);
}

TEST(Shoot, TakesTheSameSpeedsInBothFields)
{
    // The list holds the awkward values: -0 equals 0, and nan compares false with everything, so a
    // check that only rejected speeds of 0 or less would let nan through.
    for (const char* speed : {"-100", "0", "-0", "inf", "-inf", "nan"}) {
        for (const char* field : {"", "arena\n"}) {
            SCOPED_TRACE(std::string(field) + speed);
            const HostRun run = runHost(std::string(field) + "shoot blue " + speed + "\n", {.trace = false});
            EXPECT_EQ(run.err, std::string("qdrl-host: test:") + (*field ? "2" : "1") + ": shoot: " + speed +
                                   " km/h: the speed must be a finite number above 0\n");
        }
    }
}

TEST(Shoot, InTheArenaStartsWhereAskedAtTheSpeedAskedHeldToTheCap)
{
    struct Case {
        std::string line;
        std::vector<double> start; // the ball's place
        double speed;              // units/s
    };
    // Shots without from start at the arena's centre spot, and the last case gives at before from
    // to show that either order works. Its 300 km/h would be about 8333 units/s, so the cap of
    // 6000 is expected instead; 180 km/h gives 5000 and stays as asked.
    const Case cases[] = {
        {"shoot blue 150", {0, 0, 91.25}, 150 / 0.036},
        {"shoot orange 180 at -500 400", {0, 0, 91.25}, 180 / 0.036},
        {"shoot blue 120 from 1000 -2000 300 at 600 200", {1000, -2000, 300}, 120 / 0.036},
        {"shoot orange 300 at 700 500 from -500 1000 91.25", {-500, 1000, 91.25}, 6000},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost("arena\n" + c.line + "\nball\n", {.trace = false});
        ASSERT_EQ(run.err, "") << c.line;
        const Lines out = withoutRegistration(run.out);
        ASSERT_FALSE(out.empty()) << c.line;
        const std::vector<double> ball = ballNumbers(out.back());
        // Has to be fatal, because the checks below index all six numbers.
        ASSERT_EQ(ball.size(), 6u) << out.back();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ball[i], c.start[i], 0.01) << c.line;
        }
        // The speed asked for is the length of the whole velocity, not its part along the field,
        // so all three components are combined.
        EXPECT_NEAR(std::hypot(ball[3], ball[4], ball[5]), c.speed, 0.5) << c.line;
        const bool blue = c.line.find("blue") != std::string::npos;
        // Blue attacks the orange net at positive y, so the sign of the y velocity must be
        // positive for blue and not for orange.
        EXPECT_EQ(ball[4] > 0, blue) << c.line << ": toward the net the team attacks";
        // Holds even for the shot from height 300 at a point 200 high: the ball falls on its way,
        // so it has to start upward.
        EXPECT_GT(ball[5], 0) << c.line << ": a shot that rises over the ground";
    }
}

TEST(Shoot, InTheArenaSaysWhatIsWrong)
{
    // A shot without at aims at 0 91.25, which is why that point appears in messages for lines
    // that never name it. The word "form" is part of the input and is quoted back; spelled as
    // from, it would no longer test an unknown word.
    const std::pair<const char*, const char*> cases[] = {
        {"shoot blue 60", "shoot: 60 km/h at 0 91.25: the point is out of reach at this speed: it needs at least "
                          "68.5 km/h"},
        {"shoot blue 150 at 0 1952 from 0 -4900 91.25",
         "shoot: 150 km/h at 0 1952: the point is out of reach at this speed: it needs at least 165.5 km/h"},
        {"shoot blue 150 at 0", "shoot: at needs 2 numbers"},
        {"shoot blue 150 from 0 0", "shoot: from needs 3 numbers"},
        {"shoot blue 150 at 0 300 at 0 300", "shoot: at is given twice"},
        {"shoot blue 150 form 0 0 93",
         "shoot: \"form\" is neither from nor at; usage: shoot blue|orange KMH [from X Y Z] [at X Z]"},
        {"shoot blue 150 at abc 300", "shoot: \"abc\" is not a number"},
        {"shoot blue 150 from 0 6000 93", "shoot: 150 km/h at 0 91.25: the ball must start inside the field, its "
                                          "centre a radius (91.25) from every surface"},
        {"shoot green 150", "usage: shoot blue|orange KMH [from X Y Z] [at X Z]"},
    };
    for (const auto& [line, message] : cases) {
        const HostRun run = runHost(std::string("arena\n") + line + "\nball\n", {.trace = false});
        EXPECT_EQ(run.err, std::string("qdrl-host: test:2: ") + message + "\n") << line;
        // The ball stays where the new match put it.
        EXPECT_EQ(withoutRegistration(run.out).back(), "ball at 0 0 91.25 moving 0 0 0") << line;
    }
}

} // namespace
