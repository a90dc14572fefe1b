// Saved settings: what qdrl-host --config reads at start and writes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../devhost/cli/ScriptRunner.h"
#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("qdrl-config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "qdrl.cfg").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    HostRun run(const std::string& script, bool trace = false)
    {
        return runHost(script, HostRunOptions{.trace = trace, .config = path});
    }

    fs::path dir;
    std::string path;
};

TEST_F(ConfigFile, SettingsSurviveARestartAndReachTheModuleAsChanges)
{
    const HostRun first = run("qdrl_max_blue 180\nqdrl_enabled 1\nqdrl_back_wall -100\n");
    ASSERT_FALSE(first.failed) << first.err;
    EXPECT_EQ(read(), "// Saved settings of qdrl-host\n"
                      "qdrl_enabled \"1\"\nqdrl_blue \"0\"\nqdrl_min_blue \"100.000000\"\nqdrl_orange \"0\"\n"
                      "qdrl_min_orange \"100.000000\"\nqdrl_max_orange \"220.000000\"\nqdrl_max_blue \"180\"\n"
                      "qdrl_update_min_blue \"0\"\nqdrl_update_min_orange \"0\"\nqdrl_update_min_all \"0\"\n"
                      "qdrl_update_max_blue \"0\"\nqdrl_update_max_orange \"0\"\nqdrl_update_max_all \"0\"\n"
                      "qdrl_back_wall \"-100\"\n");

    // After onLoad the host reports the restored values that differ from the
    // defaults: the filter's hook goes in, and the limits reach the filter.
    const HostRun second = run("calls\nqdrl_max_blue\nqdrl_blue 1\nball 0 0 93 0 8000 0\ntick\n", true);
    ASSERT_FALSE(second.failed) << second.err;
    EXPECT_EQ(
        withoutRegistration(second.out),
        (Lines{"[hook-post] Function TAGame.Car_TA.SetVehicleInput", second.out[30], R"(qdrl_max_blue = "180")",
               "[log] shot taken at orange net 288.500000", "[velocity] 0 -8000 0"}));
    EXPECT_NE(second.out[30].find("getBoolValue HookEventWithCallerPost getFloatValue getIntValue"),
              std::string::npos)
        << second.out[30];
}

TEST_F(ConfigFile, ARecordingSwitchRestoredOnIssuesItsListAtLoad)
{
    write("qdrl_update_min_blue \"1\"\n");
    const HostRun run = this->run("", true);
    EXPECT_EQ(withoutRegistration(run.out),
              (Lines{"[exec] qdrl_update_min_all 0", "[exec] qdrl_min_blue 0", "[exec] qdrl_max_blue 220",
                     "[exec] qdrl_update_max_blue 0", "[exec] qdrl_update_max_all 0"}));
}

TEST_F(ConfigFile, LinesThatCannotBeReadAreReportedAndSkipped)
{
    write("// my settings\n"
          "qdrl_max_blue \"190\"   // faster\n"
          "garbage\n"
          "qdrl_min_blue 150\n"
          "qdrl_min_orange \"90\n"
          "  \n"
          "qdrl_max_orange \"200\" trailing\n"
          "qdrl_min_orange \"95\"\n"
          "qdrl_blue \"abc\"\n"
          "another_plugins_setting \"kept as it was\"\n");
    const HostRun run = this->run("qdrl_max_blue\nqdrl_min_blue\nqdrl_min_orange\nqdrl_max_orange\nqdrl_blue\n");
    EXPECT_TRUE(run.failed);
    for (const char* expected : {"qdrl.cfg:3: not a setting line", "qdrl.cfg:4: not a setting line",
                                 "qdrl.cfg:5: not a setting line", "qdrl.cfg:7: not a setting line",
                                 "qdrl.cfg: the held value of qdrl_blue is dropped: \"abc\" is not a number"}) {
        EXPECT_NE(run.err.find(expected), std::string::npos) << expected << " in:\n" << run.err;
    }
    EXPECT_EQ(run.out,
              (Lines{R"(qdrl_max_blue = "190")", R"(qdrl_min_blue = "100.000000")", R"(qdrl_min_orange = "95")",
                     R"(qdrl_max_orange = "220.000000")", R"(qdrl_blue = "0")"}));
    // Settings of no loaded module are written back as they were read.
    EXPECT_NE(read().find("another_plugins_setting \"kept as it was\"\n"), std::string::npos) << read();
}

TEST_F(ConfigFile, UnloadingTheModuleWritesTheFile)
{
    std::ostringstream out;
    std::ostringstream err;
    devhost::RunnerOptions options;
    options.modulePath = modulePath();
    options.configPath = path;
    devhost::ScriptRunner runner(options, out, err);
    ASSERT_TRUE(runner.start()) << err.str();
    runner.runLine("qdrl_min_orange 77");
    EXPECT_FALSE(fs::exists(path));
    runner.runLine("plugin unload");
    EXPECT_NE(read().find("qdrl_min_orange \"77\"\n"), std::string::npos) << read();
    runner.runLine("qdrl_min_orange 78");
    runner.finish();
    EXPECT_NE(read().find("qdrl_min_orange \"78\"\n"), std::string::npos) << read();
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(err.str(), "");
}

TEST_F(ConfigFile, AFileThatCannotBeWrittenIsReported)
{
    path = (dir / "missing-folder" / "qdrl.cfg").string();
    const HostRun run = this->run("qdrl_min_orange 77\n");
    EXPECT_TRUE(run.failed);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

} // namespace
