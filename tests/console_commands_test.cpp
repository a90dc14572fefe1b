// The commands of a console user: source, quit, help, plugin load NAME,
// suggestions for typos, Ctrl-C's interruption; and the options a script
// carries in its own first lines.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../devhost/script/NearestName.h"
#include "../devhost/script/ScriptOptions.h"
#include "support/HostRun.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs short scripts through the host and compares its output and errors with exact text, then
// tests the helpers directly: name hints, the option lines at a script's top and the temporary
// copy of a config file. Tests that need files write them into a ScratchFolder. runHost takes the
// text of a top script and gives back out, as lines, and err, as one string. Errors in that text
// are named test:LINE, those in a sourced file by its path. The interrupt test drives an
// InProcessHost's runner instead, because it sets the global interruptSignal between two lines.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Source, RunsAScriptFoundBesideTheOneThatSourcesItAndNamesItsLinesInErrors)
{
    const ScratchFolder folder;
    const std::string a = folder.write("a.qdrl", "qdrl_max_blue 150\nno_such\nsource b.qdrl\necho back in a\n");
    const std::string b = folder.write("b.qdrl", "echo in b\nqdrl_bleu 1\n");
    const HostRun run = runHost("source " + a + "\nno_such_top\nqdrl_max_blue\n", {.trace = false});
    EXPECT_EQ(run.out, (Lines{"in b", "back in a", R"(qdrl_max_blue = "150")"}));
    EXPECT_EQ(run.err, "qdrl-host: " + a + ":2: unknown command or setting \"no_such\"\n" + "qdrl-host: " + b +
                           ":2: unknown command or setting \"qdrl_bleu\"; did you mean qdrl_blue?\n" +
                           "qdrl-host: test:2: unknown command or setting \"no_such_top\"\n");
}

TEST(Source, RefusesAScriptThatWouldRunItselfAgain)
{
    const ScratchFolder folder;
    const std::string self = folder.write("self.qdrl", "echo self\nsource self.qdrl\necho self done\n");
    const std::string ping = folder.write("ping.qdrl", "echo ping\nsource pong.qdrl\n");
    // The same file is spelled ./ping.qdrl here: the message keeps that spelling, yet the running
    // script must still be recognised, so comparing the plain path text would not be enough.
    const std::string pong = folder.write("pong.qdrl", "echo pong\nsource ./ping.qdrl\n");
    const HostRun run = runHost("source " + self + "\nsource " + ping + "\necho end\n", {.trace = false});
    // A refusal costs just the source line: "self done" comes from the line after it, and "ping"
    // shows once because its second run never began.
    EXPECT_EQ(run.out, (Lines{"self", "self done", "ping", "pong", "end"}));
    EXPECT_EQ(run.err, "qdrl-host: " + self + ":2: source: " + (folder.path() / "self.qdrl").string() +
                           " is already running: a script may not source itself, directly or not\n" +
                           "qdrl-host: " + pong + ":2: source: " + (folder.path() / "./ping.qdrl").string() +
                           " is already running: a script may not source itself, directly or not\n");
}

#if !defined(_WIN32)
TEST(Source, KnowsARunningScriptUnderAnotherName)
{
    const ScratchFolder folder;
    const std::string real = folder.write("real.qdrl", "echo real\nsource alias.qdrl\n");
    // The link's target is relative to the link's own folder, so it points at the real.qdrl beside
    // it.
    fs::create_symlink("real.qdrl", folder.path() / "alias.qdrl");
    const HostRun run = runHost("source " + real + "\n", {.trace = false});
    EXPECT_EQ(run.out, (Lines{"real"}));
    EXPECT_EQ(run.err, "qdrl-host: " + real + ":2: source: " + (folder.path() / "alias.qdrl").string() +
                           " is already running: a script may not source itself, directly or not\n");
}
#endif

TEST(Source, StopsAChainOfScriptsThatGoesTooDeep)
{
    const ScratchFolder folder;
    // The chain is longer than the limit, so the script refused is one that exists and the error
    // is about depth, not about a missing file.
    const std::size_t chain = devhost::ScriptRunner::maxSourceDepth + 5;
    for (std::size_t i = 0; i < chain; ++i) {
        folder.write(std::to_string(i) + ".qdrl", "source " + std::to_string(i + 1) + ".qdrl\n");
    }
    const HostRun run = runHost("source " + (folder.path() / "0.qdrl").string() + "\necho end\n", {.trace = false});
    EXPECT_EQ(run.out, (Lines{"end"}));
    const std::string deepest = std::to_string(devhost::ScriptRunner::maxSourceDepth - 1);
    EXPECT_EQ(run.err, "qdrl-host: " + (folder.path() / (deepest + ".qdrl")).string() + ":1: source: " +
                           (folder.path() / (std::to_string(devhost::ScriptRunner::maxSourceDepth) + ".qdrl")).string() +
                           ": more than 64 scripts deep\n");
}

TEST(Source, RefusesAFolder)
{
    const ScratchFolder folder;
    // On Linux a folder can be opened for reading and fails only at the first read, so a check of
    // the open alone would take it for an empty script.
    const HostRun run = runHost("source " + folder.path().string() + "\n", {.trace = false});
    EXPECT_EQ(run.err, "qdrl-host: test:1: source: cannot open " + folder.path().string() + ": Is a directory\n");
}

TEST(Quit, EndsTheRunFromAnyDepthAndTheSettingsAreSaved)
{
    for (const char* word : {"quit", "exit"}) {
        const ScratchFolder folder;
        const std::string leave = folder.write("leave.qdrl", std::string("echo leaving\n") + word + "\necho not run\n");
        const std::string config = (folder.path() / "saved.cfg").string();
        // The word to leave stands in the sourced script, so it must end that script and the top
        // one as well: neither "not run" line may show.
        const HostRun run = runHost("qdrl_max_blue 190\nsource " + leave + "\necho not run either\n",
                                    {.trace = false, .config = config});
        EXPECT_EQ(run.out, (Lines{"leaving"})) << word;
        EXPECT_EQ(run.err, "") << word;
        EXPECT_NE(readFile(config).find("qdrl_max_blue \"190\"\n"), std::string::npos) << word << readFile(config);
    }
}

TEST(PluginCommand, TakesTheModulesNameAsTheGamesHostDoes)
{
    // The setting is changed while the module is unloaded, so the host has to hold 190 until the
    // module is back.
    const HostRun run = runHost("plugin unload qdrl\nqdrl_max_blue 190\nplugin load qdrl\nqdrl_max_blue\n");
    const Lines kept = withoutRegistration(run.out);
    EXPECT_EQ(run.err, "");
    // Loaded again, the module gets the value held as a notification.
    EXPECT_EQ(linesStartingWith(run.out, "[register] qdrl_max_blue").size(), 2u);
    EXPECT_EQ(kept.back(), R"(qdrl_max_blue = "190")");
}

// Ctrl-C at the console: the line stops (a tick after its current frame),
// a sourced script stops, and the next line runs as usual.
TEST(Interrupt, StopsTheLineAndTheSourcedScriptButNotTheSession)
{
    const ScratchFolder folder;
    const std::string sourced = folder.write("long.qdrl", "echo first\ntick 10\necho not run\n");
    InProcessHost host;
    devhost::ScriptRunner& runner = host.runner;
    ASSERT_TRUE(runner.start()) << host.err.str();
    runner.runLine("ball 0 0 93 0 1200 0");
    // Setting the flag by hand, before the tick starts, makes the stopping point certain: 0 of 100
    // frames, with the ball still where it was put.
    devhost::interruptSignal = SIGINT;
    runner.runLine("tick 100");
    std::istringstream lines("source " + sourced + "\nball\nqdrl_blue\n");
    runner.run(lines, "stdin");
    // The flag is global, so a value left in it would carry over to later tests in the same
    // process.
    EXPECT_EQ(devhost::interruptSignal, 0);
    EXPECT_EQ(host.out.str(), "\ntick interrupted after 0 of 100 frames\ninterrupted at " + sourced +
                                  ":0\nball at 0 0 93 moving 0 1200 0\nqdrl_blue = \"0\"\n");
    EXPECT_EQ(host.err.str(), "");
    EXPECT_FALSE(runner.failed());
}

TEST(Help, TellsAllAboutOneCommandOrSetting)
{
    struct Case {
        const char* line;
        // Pieces of the output, each searched for by itself: their order and whatever else is
        // printed are not checked.
        std::vector<std::string> shown;
    };
    // In the last case "quit" and "exit" end in two blanks, which matches a command listed without
    // an argument.
    const Case cases[] = {
        {"help tick", {"usage: tick [N]", "  play N frames of 1/120 s (default 1)", "example: tick 120"}},
        {"help plugin", {"usage: plugin load|unload|recreate [NAME]", "words: load unload recreate",
                         "example: plugin unload qdrl"}},
        {"help expect",
         {"usage: expect WHAT [when CHOICES]", "  expect log \"TEXT\"                     the module logged the line TEXT",
          "  expect NAME NUMBER", "  expect NAME = \"VALUE\"", "  expect ball at X Y Z moving VX VY VZ",
          "  expect logs N \"TEXT\"", "  expect no-log", "  expect NAME \"VALUE\"", "  expect ball X Y Z VX VY VZ",
          "  expect ball none", "  expect goal orange|blue ...", "  expect goal none", "  ... when CHOICES",
          "words: log logs no-log ball goal when, or a setting's name"}},
        {"help qdrl_back_wall", {"usage: qdrl_back_wall [VALUE]", "  holds \"5040\", default \"5040\""}},
        {"help", {"Commands:", "  source FILE", "  help [COMMAND]", "  quit  ", "  exit  "}},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(std::string(c.line) + "\n", {.trace = false});
        EXPECT_EQ(run.err, "") << c.line;
        std::string out;
        for (const std::string& line : run.out) {
            out += line + "\n";
        }
        for (const std::string& shown : c.shown) {
            EXPECT_NE(out.find(shown), std::string::npos) << c.line << " lacks \"" << shown << "\":\n" << out;
        }
    }
}

TEST(Help, EveryCommandsExampleIsAWellFormedLine)
{
    // The loop reads the runner's own table, so a command added there is tested without a change
    // here.
    for (const devhost::CommandInfo& command : devhost::ScriptRunner::commands()) {
        EXPECT_TRUE(command.example.starts_with(command.name)) << command.name << ": " << command.example;
        const HostRun run = runHost(command.example + "\n", {.trace = false});
        // An example may fail for other reasons in a fresh host, such as a file that is not there,
        // so just a usage message counts as malformed. Help's own usage text goes to out and does
        // not disturb this.
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << command.example << " gave: " << run.err;
    }
}

TEST(NearestName, CountsEditsWithSwapsAsOne)
{
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    // Swapping two neighbours costs 1, so "ab" to "ba" is 1 where plain insert, delete and replace
    // would need 2. A swapped pair may not be edited again: "ca" to "abc" is 3, not the 2 of
    // swapping to "ac" and then inserting b.
    const Case cases[] = {
        {"", "", 0},          {"", "abc", 3},       {"abc", "", 3},        {"kitten", "sitting", 3},
        {"ab", "ba", 1},      {"qdrl_bleu", "qdrl_blue", 1}, {"tcik", "tick", 1}, {"abcd", "acbd", 1},
        {"ca", "abc", 3},     {"tick", "tick", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(devhost::editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // The distance must be the same in both directions.
        EXPECT_EQ(devhost::editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(NearestName, SuggestsOnlyANameNearEnoughToBeATypo)
{
    const std::vector<std::string> names = {"tick", "ball", "cars", "qdrl_blue", "qdrl_max_blue", "qdrl_min_blue"};
    struct Case {
        const char* word;
        std::optional<std::string> nearest;
    };
    // How many edits are allowed depends on the length: "qdrl_mn_blu" lacks two letters and still
    // finds its name, while "tk" also lacks two and gets nothing.
    const Case cases[] = {
        {"tcik", "tick"},
        {"Tick", "tick"},
        {"qdrl_bleu", "qdrl_blue"},
        {"qdrl_max_bleu", "qdrl_max_blue"},
        {"qdrl_mn_blu", "qdrl_min_blue"},
        {"bal", "ball"},
        {"xyz", std::nullopt},
        {"tk", std::nullopt},
        {"no_such_command", std::nullopt},
        {"tick", std::nullopt}, // a name itself is no typo
    };
    for (const Case& c : cases) {
        EXPECT_EQ(devhost::nearestName(c.word, names), c.nearest) << c.word;
    }
}

TEST(NearestName, TheHintEndsAMessageOnlyWhenANameIsNear)
{
    const std::vector<std::string> names = {"tick", "ball", "qdrl_blue"};
    EXPECT_EQ(devhost::didYouMean("tcik", names), "; did you mean tick?");
    // Eight letters differ in case alone, far too many to pass as edits, so case must be ignored
    // when measuring nearness. An exact match, such as "ball" below, gets no hint.
    EXPECT_EQ(devhost::didYouMean("QDRL_BLUE", names), "; did you mean qdrl_blue?");
    EXPECT_EQ(devhost::didYouMean("xyz", names), "");
    EXPECT_EQ(devhost::didYouMean("ball", names), "");
}

TEST(ScriptHeader, ReadsTheOptionsAmongTheCommentsAtTheTop)
{
    const ScratchFolder folder;
    struct Case {
        const char* text;
        std::vector<std::string> args;
        // The message after the file's path, starting with the line number; empty when no problem
        // is expected.
        std::string problem;
    };
    // Several args lines add up in order, and other comments, blank lines or an exit line between
    // them do not end the header. A byte order mark, CRLF and a lone CR as line end must all be
    // accepted.
    const Case cases[] = {
        {"#> args: --config saved.cfg\n# words\necho hi\n", {"--config", "saved.cfg"}, ""},
        {"# first a comment\n\n#> args: --trace\n#> exit: 1\n#> args: --hooks add\nqdrl_blue 1\n",
         {"--trace", "--hooks", "add"}, ""},
        {"\xEF\xBB\xBF#> args: --trace\r\n#> args: --deferred\r\n", {"--trace", "--deferred"}, ""},
        {"#> args: --trace\r#> args: --deferred\rtick\r", {"--trace", "--deferred"}, ""},
        {"#> args: --config \"my settings.cfg\"\n", {"--config", "my settings.cfg"}, ""},
        // Only the top counts: later lines are the script's own.
        {"echo hi\n#> args: --trace\n", {}, ""},
        // A near miss is an error, never silently a comment.
        {"#>args: --trace\n", {}, ":1: an options line is written \"#> args: OPTION...\", exactly so"},
        {"# words\n# > ARGS: --trace\n", {}, ":2: an options line is written \"#> args: OPTION...\", exactly so"},
        {"  #> args: --trace\n", {}, ":1: an options line is written \"#> args: OPTION...\", exactly so"},
        {"# arguments are given below\n", {}, ""},
        {"#\n#> args: --config \"open\n", {}, ":2: a double quote is not closed"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.write("s.qdrl", c.text);
        const devhost::ScriptHeader header = devhost::readScriptHeader(path);
        EXPECT_EQ(header.args, c.args) << c.text;
        EXPECT_EQ(header.problem, c.problem.empty() ? "" : path + c.problem) << c.text;
    }
    // A folder or a missing file yields no options here.
    EXPECT_EQ(devhost::readScriptHeader(folder.path().string()).args, Lines{});
    EXPECT_EQ(devhost::readScriptHeader((folder.path() / "none.qdrl").string()).args, Lines{});
}

TEST(ConfigCopy, IsWrittenInsteadOfTheScriptsFileAndGoesAway)
{
    const ScratchFolder folder;
    const std::string shipped = folder.write("saved.cfg", "// shipped\nqdrl_max_blue \"180\"\n");
    std::string problem;
    fs::path copied;
    {
        const auto copy = devhost::ConfigCopy::make(shipped, problem);
        ASSERT_NE(copy, nullptr) << problem;
        // Kept outside the block, because the path is still needed once the copy is destroyed.
        copied = copy->path();
        EXPECT_NE(copied.parent_path(), folder.path());
        EXPECT_EQ(readFile(copied), readFile(shipped));
        const HostRun run =
            runHost("expect qdrl_max_blue \"180\"\nqdrl_max_blue 150\n", {.trace = false, .config = copied.string()});
        EXPECT_EQ(run.err, "");
        // The run saved into the copy, keeping the comment line and changing the value in place.
        // Only the beginning is compared, so more settings may follow.
        EXPECT_TRUE(readFile(copied).starts_with("// shipped\nqdrl_max_blue \"150\"\n")) << readFile(copied);
    }
    // Leaving the block destroyed the copy, which must take its whole folder with it and not just
    // the file.
    EXPECT_FALSE(fs::exists(copied.parent_path()));
    EXPECT_EQ(readFile(shipped), "// shipped\nqdrl_max_blue \"180\"\n");

    // No file yet: the copy starts missing, as the file would.
    const auto fresh = devhost::ConfigCopy::make(folder.path() / "none.cfg", problem);
    ASSERT_NE(fresh, nullptr) << problem;
    EXPECT_FALSE(fs::exists(fresh->path()));
    // The folder must exist already, so that a run can save its settings there.
    EXPECT_TRUE(fs::is_directory(fresh->path().parent_path()));
    EXPECT_FALSE(fs::exists(folder.path() / "none.cfg"));

    EXPECT_EQ(devhost::ConfigCopy::make(folder.path(), problem), nullptr);
    EXPECT_EQ(problem, folder.path().string() + ": is a directory, not a config file");
}

} // namespace
