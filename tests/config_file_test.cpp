// The config file: what qdrl-host --config reads at start and writes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#if defined(_WIN32)
#    include <windows.h>
#endif

#include "../devhost/script/ScriptRunner.h"
#include "support/HostRun.h"
#include "support/ScratchFolder.h"

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// This process's processor time in seconds (std::clock counts wall time on Windows).
double processorSeconds()
{
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;
#else
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

class ConfigFile : public ::testing::Test {
protected:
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

    // A folder of this test's own, made fresh, so that two runs of the suite never meet.
    const ScratchFolder scratch;
    const fs::path dir = scratch.path();
    std::string path = (dir / "qdrl.cfg").string();
};

TEST_F(ConfigFile, SettingsSurviveARestartAndReachTheModuleAsChanges)
{
    const HostRun first = run("qdrl_max_blue 180\nqdrl_enabled 1\nqdrl_back_wall -100\n");
    ASSERT_FALSE(first.failed) << first.err;
    // Only what the run set, in the order the module registers its settings.
    EXPECT_EQ(read(), "// Config file of qdrl-host\n"
                      "qdrl_enabled \"1\"\nqdrl_max_blue \"180\"\nqdrl_back_wall \"-100\"\n");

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
    for (const char* expected :
         {"qdrl.cfg:3: not a setting line", "qdrl.cfg:4: not a setting line", "qdrl.cfg:5: not a setting line",
          "qdrl.cfg:7: not a setting line",
          "qdrl.cfg:9: the value of qdrl_blue in the config file is refused (\"abc\" is not a number)"}) {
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
    InProcessHost host({.configPath = path});
    devhost::ScriptRunner& runner = host.runner;
    ASSERT_TRUE(runner.start()) << host.err.str();
    runner.runLine("qdrl_min_orange 77");
    EXPECT_FALSE(fs::exists(path));
    runner.runLine("plugin unload");
    EXPECT_NE(read().find("qdrl_min_orange \"77\"\n"), std::string::npos) << read();
    runner.runLine("qdrl_min_orange 78");
    runner.finish();
    EXPECT_NE(read().find("qdrl_min_orange \"78\"\n"), std::string::npos) << read();
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(host.err.str(), "");
}

TEST_F(ConfigFile, AFileThatCannotBeWrittenIsReportedWithItsReason)
{
    path = (dir / "missing-folder" / "qdrl.cfg").string();
    const HostRun run = this->run("qdrl_min_orange 77\n");
    EXPECT_TRUE(run.failed);
    // Blamed on the config file, not on the script, with the system's reason.
    EXPECT_NE(run.err.find("qdrl-host: " + path + ": cannot write " + path + ": No such file or directory"),
              std::string::npos)
        << run.err;
}

// Every setting of the module, in an order of the user's own, so that a save
// appends nothing.
const char* const allFourteen[] = {
    "qdrl_back_wall \"5040\"",
    "qdrl_enabled \"0\"",
    "qdrl_blue \"0\"",
    "qdrl_orange \"0\"",
    "qdrl_min_orange \"100.000000\"",
    "qdrl_max_orange \"220.000000\"",
    "qdrl_update_min_blue \"0\"",
    "qdrl_update_min_orange \"0\"",
    "qdrl_update_min_all \"0\"",
    "qdrl_update_max_blue \"0\"",
    "qdrl_update_max_orange \"0\"",
    "qdrl_update_max_all \"0\"",
};

TEST_F(ConfigFile, ASaveChangesOnlyTheValuesThatChangedAndKeepsEveryOtherByte)
{
    const struct {
        const char* what;
        std::string newline;
        bool finalNewline;
    } cases[] = {{"LF", "\n", true}, {"CRLF", "\r\n", true}, {"no final newline", "\n", false}};
    for (const auto& c : cases) {
        const std::string nl = c.newline;
        std::string before = "// my settings, by hand" + nl + nl + "other_mod \"say \"hi\"\"" + nl +
                             "qdrl_max_blue 180" + nl + "   qdrl_min_blue \"95\"   // slow shots" + nl +
                             "garbage line" + nl + "another_plugin_value \"kept\"" + nl;
        for (const char* line : allFourteen) {
            before += std::string(line) + nl;
        }
        before += "\tqdrl_max_blue\t\"200\"";
        before += c.finalNewline ? nl : "";
        write(before);

        const HostRun run = this->run("qdrl_min_blue\nqdrl_max_blue\nqdrl_min_blue 96\nqdrl_max_blue 201\n"
                                      "qdrl_blue 1\nqdrl_blue 0\n",
                                      false);
        EXPECT_EQ(run.out, (Lines{R"(qdrl_min_blue = "95")", R"(qdrl_max_blue = "200")"})) << c.what;
        // qdrl_blue was changed and changed back: its line is untouched.
        std::string after = before;
        after.replace(after.find("\"95\""), 4, "\"96\"");
        after.replace(after.find("\"200\""), 5, "\"201\"");
        EXPECT_EQ(read(), after) << c.what;
    }
}

TEST_F(ConfigFile, SettingsNotInTheFileAreAppendedInTheFilesOwnLineEnding)
{
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"CRLF", "// mine\r\nqdrl_min_blue \"90\"\r\n", "// mine\r\nqdrl_min_blue \"91\"\r\n"},
        {"no final newline", "qdrl_min_blue \"90\"", "qdrl_min_blue \"91\""},
    };
    for (const auto& c : cases) {
        write(c.before);
        const HostRun run = this->run("qdrl_min_blue 91\nqdrl_enabled 1\nqdrl_max_blue 222\n", false);
        ASSERT_FALSE(run.failed) << run.err;
        // The settings the run set that were not in the file follow, in
        // registration order; those it did not set are not written.
        const Lines appended = {"qdrl_enabled \"1\"", "qdrl_max_blue \"222\""};
        const std::string nl = c.what == std::string("CRLF") ? "\r\n" : "\n";
        std::string expected = c.after;
        for (const std::string& line : appended) {
            expected +=
                (c.what == std::string("CRLF") ? "" : nl) + line + (c.what == std::string("CRLF") ? nl : "");
        }
        EXPECT_EQ(read(), expected) << c.what;
    }
}

TEST_F(ConfigFile, ADuplicateNameIsReportedTheLastCountsAndBothLinesStay)
{
    std::string before = "qdrl_min_orange \"80\"\n// later:\nqdrl_min_orange \"85\"\n";
    for (const char* line : allFourteen) {
        before += std::string(line) + "\n";
    }
    before += "qdrl_min_blue \"100.000000\"\nqdrl_max_blue \"220.000000\"\n";
    write(before);
    // The second duplicate of qdrl_min_orange is on line 7 (from allFourteen).
    const HostRun run = this->run("qdrl_min_orange\nqdrl_min_orange 86\n", false);
    EXPECT_EQ(run.out, (Lines{R"(qdrl_min_orange = "100.000000")"}));
    EXPECT_NE(run.err.find("qdrl.cfg:3: warning: qdrl_min_orange is also on line 1; this line counts"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qdrl.cfg:8: warning: qdrl_min_orange is also on line 3; this line counts"),
              std::string::npos)
        << run.err;
    // The value is written to the line that counted, the last.
    std::string after = before;
    after.replace(after.rfind("\"100.000000\"\nqdrl_max_orange"), 12, "\"86\"");
    EXPECT_EQ(read(), after);
}

TEST_F(ConfigFile, AValueTheSettingRefusesStaysAsWrittenAndIsReportedWithItsLine)
{
    std::string before;
    for (const char* line : allFourteen) {
        before += std::string(line) + "\n";
    }
    before += "qdrl_min_blue \"fast\"\nqdrl_max_blue \"1e99\"\n";
    write(before);
    const HostRun run = this->run("qdrl_min_blue\nqdrl_max_blue\nqdrl_enabled 1\n", false);
    EXPECT_TRUE(run.failed);
    EXPECT_NE(run.err.find("qdrl.cfg:13: the value of qdrl_min_blue in the config file is refused (\"fast\" is not a number)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qdrl.cfg:14: the value of qdrl_max_blue in the config file is refused (\"1e99\" is too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, (Lines{R"(qdrl_min_blue = "100.000000")", R"(qdrl_max_blue = "220.000000")"}));
    std::string after = before;
    after.replace(after.find("qdrl_enabled \"0\""), 16, "qdrl_enabled \"1\"");
    EXPECT_EQ(read(), after);
    // Once the user sets it, the new value replaces the refused one.
    const HostRun second = this->run("qdrl_min_blue 90\n", false);
    EXPECT_NE(read().find("qdrl_min_blue \"90\"\nqdrl_max_blue \"1e99\"\n"), std::string::npos) << read();
}

TEST_F(ConfigFile, APathThatIsADirectoryIsRefusedAtStart)
{
    path = dir.string();
    InProcessHost host({.configPath = path});
    devhost::ScriptRunner& runner = host.runner;
    EXPECT_FALSE(runner.start());
    EXPECT_EQ(host.err.str(), "qdrl-host: " + path + ": is a directory, not a config file\n");
    EXPECT_TRUE(fs::is_directory(path));
}

#if !defined(_WIN32)
TEST_F(ConfigFile, ASaveGoesThroughASymbolicLinkAndKeepsTheFilesMode)
{
    const fs::path real = dir / "real" / "settings.cfg";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "qdrl_min_blue \"90\"\n";
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(fs::path("real") / "settings.cfg", path);

    const HostRun run = this->run("qdrl_min_blue 91\n", false);
    ASSERT_FALSE(run.failed) << run.err;
    EXPECT_TRUE(fs::is_symlink(path));
    std::ifstream file(real);
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "qdrl_min_blue \"91\"");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(real.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(ConfigFile, AFileThatCannotBeReadIsReportedAndNeverWritten)
{
    // /proc/self/mem exists as a regular file but reading it from the start fails (EIO).
    path = "/proc/self/mem";
    const HostRun run = this->run("qdrl_min_blue 91\nqdrl_min_blue\n", false);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.err, "qdrl-host: /proc/self/mem: cannot be read: Input/output error; the settings start from "
                       "their defaults and are not saved\n");
    EXPECT_EQ(run.out, (Lines{R"(qdrl_min_blue = "91")"}));
}
#endif

TEST_F(ConfigFile, LineEndingsAndAByteOrderMarkAreReadAndKept)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, int>> settings; // name and line, in file order
    } cases[] = {
        {"lone CR", "a \"1\"\rb \"2\"\r", {{"a", 1}, {"b", 2}}},
        {"lone CR, then CRLF", "a \"1\"\r\r\nb \"2\"", {{"a", 1}, {"b", 3}}},
        {"CRLF and LF mixed", "// x\r\na \"1\"\nb \"2\"\r\n", {{"a", 2}, {"b", 3}}},
        {"byte-order mark", "\xEF\xBB\xBF" "a \"1\"\n", {{"a", 1}}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"byte-order mark, CR only", "\xEF\xBB\xBF" "// c\ra \"1\"", {{"a", 2}}},
        {"a mark not at the start is no mark", "// c\n\xEF\xBB\xBF" "a \"1\"\n", {{"\xEF\xBB\xBF" "a", 2}}},
    };
    for (const auto& c : cases) {
        write(c.text);
        std::string reports;
        const devhost::ConfigFile file = devhost::ConfigFile::read(
            path, [&](int line, const std::string& message, bool) { reports += std::to_string(line) + message; });
        std::vector<std::pair<std::string, int>> settings;
        for (const auto& setting : file.settings()) {
            settings.emplace_back(setting.name, setting.line);
        }
        EXPECT_EQ(settings, c.settings) << c.what;
        EXPECT_EQ(reports, "") << c.what;
        // Unchanged, the text is the file, byte for byte.
        EXPECT_EQ(file.text(), c.text) << c.what;
    }
}

// The processor time, in seconds, to read `times` times over a file of
// `lines` distinct names (other modules' settings, the worst case for a
// reader that looks names up one by one): the fastest of three rounds.
double fastestRead(const std::string& path, int lines, int times)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "other_setting_" + std::to_string(i) + " \"" + std::to_string(i) + "\"\n";
    }
    std::ofstream(path, std::ios::binary) << text;
    double fastest = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double start = processorSeconds();
        for (int time = 0; time < times; ++time) {
            int reports = 0;
            const devhost::ConfigFile file =
                devhost::ConfigFile::read(path, [&](int, const std::string&, bool) { ++reports; });
            EXPECT_EQ(file.settings().size(), static_cast<std::size_t>(lines));
            EXPECT_EQ(reports, 0);
        }
        fastest = std::min(fastest, processorSeconds() - start);
    }
    return fastest;
}

TEST_F(ConfigFile, ReadingIsLinearInTheNumberOfLines)
{
    // 100,000 lines read once against 4,000 lines read 25 times: the same
    // number of lines, so the same time for a linear reader (up to about
    // four times as much once the larger file's names no longer fit the
    // processor's caches), and 25 times as much for a quadratic one. Only
    // processor time is compared, each the fastest of three rounds, with the
    // bound far from both.
    const double small = fastestRead(path, 4000, 25);
    const double large = fastestRead(path, 100000, 1);
    std::cout << "[ figures  ] read 4,000 settings of a config file 25 times in " << small << " s, 100,000 once in " << large
              << " s\n";
    EXPECT_LT(large, 10 * small) << small << " s, then " << large << " s";
    const std::string text = read();

    // Through the host: every line is kept and the module's settings appended.
    const HostRun run = this->run("qdrl_min_blue 91\n", false);
    ASSERT_FALSE(run.failed) << run.err;
    const std::string after = read();
    EXPECT_EQ(after.substr(0, text.size()), text);
    EXPECT_NE(after.find("qdrl_min_blue \"91\"\n", text.size()), std::string::npos);
}

} // namespace
