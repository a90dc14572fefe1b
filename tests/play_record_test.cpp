// The record of play behind qdrl-host's picture, fed by matches played with the real module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "../devhost/picture/PlayRecord.h"
#include "../devhost/picture/PlaySvg.h"
#include "../devhost/picture/SvgText.h"
#include "../devhost/script/ScriptRunner.h"
#include "support/HostRun.h"

namespace {

using devhost::PlayRecord;
using Kind = PlayRecord::Mark::Kind;
using Net = PlayRecord::Net;

void play(PlayRecord& record, const std::string& script)
{
    InProcessHost host;
    devhost::ScriptRunner& runner = host.runner;
    ASSERT_TRUE(runner.start()) << host.err.str();
    runner.host().addPlayWatcher(&record);
    std::istringstream input(script);
    runner.run(input, "test");
    runner.finish();
    runner.host().removePlayWatcher(&record);
    ASSERT_FALSE(runner.failed()) << host.err.str();
}

std::vector<std::pair<float, float>> points(const std::vector<PlayRecord::Point>& path)
{
    std::vector<std::pair<float, float>> out;
    for (const auto& point : path) {
        out.emplace_back(point.x, point.y);
    }
    return out;
}

TEST(PlayRecord, KeepsOnlyTheCornersOfStraightMotion)
{
    PlayRecord record;
    // 1200 units a second along x: 10 a frame; the side wall stops it at 4003.
    play(record, "ball 3900 0 93 1200 0 0\ntick 100\n");
    ASSERT_EQ(record.paths().size(), 1u);
    const auto path = points(record.paths()[0]);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], std::make_pair(3900.0f, 0.0f));
    EXPECT_EQ(path[1], std::make_pair(4003.0f, 0.0f)); // the bounce
    EXPECT_NEAR(path[2].first, 4003.0f - 89 * 10.0f, 0.01f);
}

TEST(PlayRecord, StartsANewPathWhereTheBallIsPut)
{
    PlayRecord record;
    play(record, "tick 5\nball 0 0 93 0 1200 0\ntick 2\nball 100 0 93 0 -1200 0\ntick 2\nball none\ntick 3\n");
    // The ball at rest at the centre, then set moving from there: one path.
    ASSERT_EQ(record.paths().size(), 2u);
    const std::vector<std::pair<float, float>> expected[] = {{{0.0f, 0.0f}, {0.0f, 20.0f}},
                                                             {{100.0f, 0.0f}, {100.0f, -20.0f}}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto path = points(record.paths()[i]);
        ASSERT_EQ(path.size(), 2u) << "path " << i;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(path[k].first, expected[i][k].first, 0.001f) << "path " << i << " point " << k;
            EXPECT_NEAR(path[k].second, expected[i][k].second, 0.001f) << "path " << i << " point " << k;
        }
    }
}

TEST(PlayRecord, MarksReversalsAndGoalsWithTheModulesSpeedText)
{
    PlayRecord record;
    play(record, "qdrl_enabled 1\nqdrl_orange 1\n"
                 "ball 0 -5100 93 0 -2000 0\ntick\n"                  // 72.5 km/h, below orange's 100: turned back
                 "qdrl_orange 0\nball 0 -5100 93 0 -3000 0\ntick 6\n" // logged, then a goal
                 "qdrl_enabled 0\nqdrl_min_blue 80\nqdrl_max_blue 1e3\n"
                 "ball 0 5200 93 0 3000 0\ntick 2\n"); // no line: the host's measure
    const auto& marks = record.marks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].kind, Kind::reversal);
    EXPECT_EQ(marks[0].net, Net::blue);
    EXPECT_EQ(marks[0].where.y, -5100.0f);
    EXPECT_EQ(marks[0].speed, "72.500000");
    EXPECT_FALSE(marks[0].hostMeasure);
    // Shots at the blue net are orange's, judged by orange's limits as the settings hold them.
    EXPECT_EQ(marks[0].limits, "orange's limits 100.000000\xE2\x80\x93"
                               "220.000000");
    EXPECT_EQ(marks[2].limits, "blue's limits 80\xE2\x80\x93"
                               "1e3");
    EXPECT_EQ(marks[1].kind, Kind::goal);
    EXPECT_EQ(marks[1].net, Net::blue);
    EXPECT_LT(marks[1].where.y, -5213.0f);
    EXPECT_EQ(marks[1].speed, "108.499992");
    EXPECT_FALSE(marks[1].hostMeasure);
    EXPECT_EQ(marks[2].kind, Kind::goal);
    EXPECT_EQ(marks[2].net, Net::orange);
    EXPECT_EQ(marks[2].speed, "108.0");
    EXPECT_TRUE(marks[2].hostMeasure);
}

TEST(PlayRecord, AfterARestartTheLimitsComeFromTheNewHostsSettings)
{
    // A restart makes a new host; the old one's settings are gone with it.
    PlayRecord record;
    play(record, "qdrl_enabled 1\nqdrl_blue 1\nqdrl_max_blue 50\nshoot blue 60\ntick 400\nrestart\n"
                 "qdrl_enabled 1\nqdrl_blue 1\nqdrl_min_blue 70\nshoot blue 60\ntick 400\n");
    const auto& marks = record.marks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].limits, "blue's limits 100.000000\xE2\x80\x93"
                               "50");
    EXPECT_EQ(marks[1].limits, "blue's limits 70\xE2\x80\x93"
                               "220.000000");
}

TEST(PlayRecord, ALineForTheOtherNetOrAnEarlierShotIsNotAGoalsSpeed)
{
    PlayRecord record;
    // A shot line at the blue net, then the ball is put elsewhere and scores
    // in the orange net with the filter off.
    play(record, "qdrl_enabled 1\nball 0 -5100 93 0 -2000 0\ntick\nqdrl_enabled 0\n"
                 "ball 0 5200 93 0 2000 0\ntick 2\n");
    ASSERT_EQ(record.marks().size(), 1u);
    EXPECT_TRUE(record.marks()[0].hostMeasure);
    EXPECT_EQ(record.marks()[0].speed, "72.0");
}

TEST(PlayRecord, BoundsItsMemoryOnALongRun)
{
    PlayRecord record(10);
    // Bouncing between the side walls: a corner every 80 frames or so.
    play(record, "ball 0 0 93 12000 0 0\ntick 5000\n");
    std::size_t total = 0;
    for (const auto& path : record.paths()) {
        total += path.size();
    }
    EXPECT_EQ(total, 10u);
    EXPECT_TRUE(record.pathCut());
    EXPECT_NE(devhost::playSvg(record, devhost::BackWallSetting{5040, "5040"})
                  .find("The path stops after 10 corner points."),
              std::string::npos);
}

TEST(PlaySvg, DrawsNothingItCannotPlaceAndEscapesText)
{
    PlayRecord record;
    // The filter turns back a ball whose x is not a number: a mark with no place.
    play(record, "ball nan nan 93 0 0 0\ntick 3\nqdrl_enabled 1\nqdrl_blue 1\nball nan 5100 93 0 2000 0\ntick\n");
    EXPECT_TRUE(record.paths().empty());
    ASSERT_EQ(record.marks().size(), 1u);
    EXPECT_EQ(record.marks()[0].kind, Kind::reversal);
    record.moduleLogged("shot taken at orange net <&\">");
    const std::string svg = devhost::playSvg(record, std::nullopt);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_NE(svg.find(">1: turned back before the orange net, at no place</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">72.500000, blue's limits"), std::string::npos);
    EXPECT_EQ(svg.find("<&"), std::string::npos);
    EXPECT_NE(svg.find("qdrl_back_wall: not registered"), std::string::npos);
}

} // namespace

namespace {

TEST(PlaySvg, KeepsTheXmlWellFormedWhateverTheModuleLogs)
{
    PlayRecord record;
    // A speed text with markup, a control character and bytes that are no UTF-8.
    // A surrogate (\xed\xa0\x80) and an overlong "/" (\xe0\x80\xaf) are not UTF-8 either.
    record.moduleLogged("shot taken at orange net <&\"\x01\xff\xc3>\xe2\x80\x93\xed\xa0\x80\xe0\x80\xaf\xc3\xa9");
    devhost::Actor ball;
    ball.location = Vector{0.0f, 5100.0f, 93.0f};
    ball.velocity = Vector{0.0f, -1000.0f, 0.0f};
    record.ballVelocityWritten(ball, Vector{0.0f, 1000.0f, 0.0f});
    ASSERT_EQ(record.marks().size(), 1u);
    const std::string svg = devhost::playSvg(record, devhost::BackWallSetting{5040, "5040"});
    // Escaped, the stray bytes shown as "?", the en dash (valid UTF-8) kept.
    EXPECT_NE(svg.find("1: &lt;&amp;&quot;???&gt;\xe2\x80\x93??????\xc3\xa9</text>"), std::string::npos) << svg;
    EXPECT_EQ(svg.find('\xff'), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
}

TEST(PlaySvg, ShowsTheBackWallAsTheSettingsText)
{
    PlayRecord record;
    // The module judges by the whole number, which saturates; the picture shows the text.
    const std::string offField = devhost::playSvg(record, devhost::BackWallSetting{-2147483647 - 1, "-1e38"});
    EXPECT_NE(offField.find("qdrl_back_wall -1e38: shots judged beyond (off the field)"), std::string::npos);
    EXPECT_EQ(offField.find("2147483648"), std::string::npos);
    EXPECT_EQ(offField.find("stroke-dasharray=\"10 6\""), std::string::npos); // no line off the field
    const std::string inField = devhost::playSvg(record, devhost::BackWallSetting{-100, "-100"});
    EXPECT_NE(inField.find("qdrl_back_wall -100: shots judged beyond</text>"), std::string::npos);
    // Both lines, at -100 and 100, on the field.
    EXPECT_NE(inField.find("y1=\"562.0\" x2=\"849.2\" y2=\"562.0\" stroke=\"#ffe14d\""), std::string::npos) << inField;
    EXPECT_NE(inField.find("y1=\"582.0\" x2=\"849.2\" y2=\"582.0\" stroke=\"#ffe14d\""), std::string::npos);
}

} // namespace

namespace {

TEST(PlaySvg, ListsEveryMarkHoweverLongTheRunNumberedByShot)
{
    PlayRecord record;
    int line = 0;
    record.placeFrom([&line] { return std::to_string(line); });
    devhost::Actor ball;
    ball.velocity = Vector{0.0f, -1000.0f, 0.0f};
    for (int i = 0; i < 1500; ++i) {
        line = 10 + 2 * i;
        record.moduleLogged("shot taken at orange net 36." + std::to_string(i % 10));
        ball.location = Vector{static_cast<float>(i % 80 * 100 - 4000), 5100.0f, 93.0f};
        record.ballVelocityWritten(ball, Vector{0.0f, 1000.0f, 0.0f});
    }
    // Two more turns with no shot line: marks after the last shot, measured by the host.
    line = 4000;
    record.ballVelocityWritten(ball, Vector{0.0f, 1000.0f, 0.0f});
    record.ballVelocityWritten(ball, Vector{0.0f, 1000.0f, 0.0f});
    ASSERT_EQ(record.marks().size(), 1502u);
    EXPECT_EQ(record.shots(), 1500u);
    const std::string svg = devhost::playSvg(record, devhost::BackWallSetting{5040, "5040"});
    for (int n : {1, 500, 1000, 1500}) {
        const std::string entry = ">" + std::to_string(n) + ", line " + std::to_string(10 + 2 * (n - 1)) +
                                  ": turned back before the orange net";
        EXPECT_NE(svg.find(entry), std::string::npos) << entry;
    }
    EXPECT_NE(svg.find(">1500.1, line 4000: turned back before the orange net"), std::string::npos);
    EXPECT_NE(svg.find(">1500.2, line 4000: turned back before the orange net"), std::string::npos);
    EXPECT_EQ(svg.find("not recorded"), std::string::npos);
}

TEST(PlayRecord, KeepsEachShotWithItsOutcomeAndEachBackWallValue)
{
    PlayRecord record;
    play(record, "qdrl_enabled 1\nqdrl_blue 1\nqdrl_orange 1\nqdrl_back_wall 3000\n"
                 "ball 0 2900 93 0 1666.67 0\ntick 60\n"   // blue, 60 km/h: turned back
                 "qdrl_back_wall 4000\nqdrl_max_orange 150\n"
                 "ball 0 -3900 93 0 -3000 0\ntick 120\n"); // orange, 108 km/h: scored
    const auto& shots = record.shotEntries();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].net, Net::orange);
    EXPECT_EQ(shots[0].outcome, PlayRecord::ShotEntry::Outcome::turnedBack);
    EXPECT_EQ(shots[1].net, Net::blue);
    EXPECT_EQ(shots[1].outcome, PlayRecord::ShotEntry::Outcome::scored);
    EXPECT_EQ(shots[0].maxOrange, 220.0);
    EXPECT_EQ(shots[1].maxOrange, 150.0);
    const auto& walls = record.backWalls();
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls[0].value, 3000);
    EXPECT_EQ(walls[1].value, 4000);
    EXPECT_EQ(walls[1].firstShot, 1u);
    const std::string svg = devhost::playSvg(record, devhost::BackWallSetting{4000, "4000"});
    EXPECT_NE(svg.find(">qdrl_back_wall 3000 (shot 1)</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">qdrl_back_wall 4000 (shot 2)</text>"), std::string::npos);
    EXPECT_NE(svg.find("<g class=\"shot turned-back\">"), std::string::npos);
    EXPECT_NE(svg.find("<g class=\"shot scored\">"), std::string::npos);
}

TEST(PlayRecord, ShowsARecordingSwitchOnlyWhenTheModuleReadsItAsOn)
{
    // The module reads a switch as its whole number: 0.5 is off, as `status` says.
    const struct {
        const char* value;
        const char* recording;
    } cases[] = {{"1", "qdrl_update_max_all"}, {"0.5", ""}, {"0", ""}, {"0.999", ""}};
    for (const auto& [value, recording] : cases) {
        PlayRecord record;
        play(record, std::string("qdrl_enabled 1\nqdrl_blue 1\nqdrl_back_wall 3000\nqdrl_update_max_all ") + value +
                         "\nball 0 2900 93 0 1666.67 0\ntick 60\n");
        ASSERT_EQ(record.shotEntries().size(), 1u) << value;
        EXPECT_EQ(record.shotEntries()[0].recording, recording) << value;
    }
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Where the ball was at the end of each frame, as a host's watcher sees it.
struct EveryPosition : devhost::PlayWatcher {
    std::vector<PlayRecord::Point> at;
    void moduleLogged(std::string_view) override {}
    void ballVelocityWritten(const devhost::Actor&, Vector) override {}
    void ballMoving(const devhost::World&) override {}
    void ballMoved(const devhost::World& world, devhost::Goal) override
    {
        at.push_back({world.ball.location.x, world.ball.location.y, world.ball.location.z});
    }
};

double distanceToSegment(const PlayRecord::Point& p, const PlayRecord::Point& a, const PlayRecord::Point& b)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double length2 = ux * ux + uy * uy + uz * uz;
    double t = length2 > 0 ? ((p.x - a.x) * ux + (p.y - a.y) * uy + (p.z - a.z) * uz) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = p.x - a.x - t * ux, dy = p.y - a.y - t * uy, dz = p.z - a.z - t * uz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Plays `script` with the record watching and every place of the ball kept beside it.
void playWatched(PlayRecord& record, EveryPosition& every, const std::string& script)
{
    InProcessHost host;
    devhost::ScriptRunner& runner = host.runner;
    ASSERT_TRUE(runner.start()) << host.err.str();
    runner.host().addPlayWatcher(&record);
    runner.host().addPlayWatcher(&every);
    std::istringstream input(script);
    runner.run(input, "test");
    runner.finish();
    runner.host().removePlayWatcher(&every);
    runner.host().removePlayWatcher(&record);
    ASSERT_FALSE(runner.failed()) << host.err.str();
}

// The farthest the ball ever was from the paths drawn.
double worstStray(const PlayRecord& record, const EveryPosition& every)
{
    double worst = 0;
    for (const auto& p : every.at) {
        double nearest = 1e30;
        for (const auto& path : record.paths()) {
            // A path of one point (the ball at rest after a goal) is that point.
            for (std::size_t k = 0; k < path.size(); ++k) {
                nearest = std::min(nearest, distanceToSegment(p, path[k == 0 ? 0 : k - 1], path[k]));
            }
        }
        worst = std::max(worst, nearest);
    }
    return worst;
}

TEST(PlayRecord, KeepsAFewCornersOfACurvedFlightYetFollowsIt)
{
    // A lob over the crossbar that falls, bounces and rolls: a different velocity every frame.
    PlayRecord record;
    EveryPosition every;
    ASSERT_NO_FATAL_FAILURE(playWatched(record, every, "arena\nshoot blue 120 at 0 1500\ntick 1200\n"));
    ASSERT_EQ(record.paths().size(), 1u);
    ASSERT_GE(every.at.size(), 1000u);
    EXPECT_LT(record.paths().front().size(), every.at.size() / 10) << "a corner a frame";
    EXPECT_LE(worstStray(record, every), PlayRecord::pathTolerance + 0.01);
}

TEST(PlayRecord, EveryPathFollowsTheBallWithinTheTolerance)
{
    // Flights that meet walls part-way through a frame (the simple field
    // stops the ball at the wall, the arena reflects it), and curved ones.
    const char* const scripts[] = {
        "ball 0 0 93 5000 7000 1000\ntick 3000\n",
        "ball 3900 4900 300 5000 5000 -2000\ntick 3000\n",
        "ball -3000 -100 93 -7000 -300 0\ntick 600\n",
        "arena\nball 3900 4900 300 5000 5000 -2000\ntick 3000\n",
        "arena\nshoot blue 120 at 0 1500\ntick 1200\n",
    };
    for (const char* script : scripts) {
        PlayRecord record;
        EveryPosition every;
        ASSERT_NO_FATAL_FAILURE(playWatched(record, every, script)) << script;
        ASSERT_FALSE(record.paths().empty()) << script;
        EXPECT_LE(worstStray(record, every), PlayRecord::pathTolerance + 0.01) << script;
    }
}

TEST(SideView, NamesEachMarkAsTheFieldDoes)
{
    // Shot 1 flies over the crossbar within the limits (no mark); shot 2 is turned back.
    devhost::PlayRecord arena;
    play(arena, "arena\nqdrl_enabled 1\nqdrl_blue 1\nqdrl_min_blue 160\nqdrl_back_wall 4900\n"
                "shoot blue 190 at 0 1200\ntick 400\nshoot blue 150 at 0 900\ntick 240\n");
    ASSERT_EQ(arena.marks().size(), 1u);
    ASSERT_EQ(arena.marks().front().shot, 2u);
    const std::string svg = devhost::playSvg(arena, devhost::BackWallSetting{4900, "4900"});
    const std::size_t side = svg.find("<g id=\"side-view\">");
    ASSERT_NE(side, std::string::npos);
    const std::string view = svg.substr(side, svg.find("</g>", side) - side);
    EXPECT_NE(view.find("fill=\"#ffffff\">2</text>"), std::string::npos) << view;
    EXPECT_EQ(view.find("fill=\"#ffffff\">1</text>"), std::string::npos);
    EXPECT_NE(view.find(std::string("fill=\"") + devhost::svg::reversalColour + "\""), std::string::npos)
        << "the reversal in the field's colour";
}

TEST(SideView, IsDrawnWhenPlayWasInTheArenaWithAMarkAtItsHeight)
{
    devhost::PlayRecord simple;
    play(simple, "qdrl_enabled 1\nqdrl_blue 1\nshoot blue 60\ntick 400\n");
    EXPECT_EQ(devhost::playSvg(simple, devhost::BackWallSetting{5040, "5040"}).find("side-view"),
              std::string::npos);

    devhost::PlayRecord arena;
    play(arena, "arena\nqdrl_enabled 1\nqdrl_blue 1\nqdrl_min_blue 160\nqdrl_back_wall 4900\n"
                "shoot blue 150 at 0 900\ntick 240\n");
    ASSERT_TRUE(arena.inArena());
    ASSERT_EQ(arena.marks().size(), 1u);
    const devhost::PlayRecord::Mark& lob = arena.marks().front();
    // The lob was turned back past the back wall line, above the crossbar.
    EXPECT_GT(lob.where.y, 4900.0f);
    EXPECT_GT(lob.where.z, 642.775f);
    const std::string svg = devhost::playSvg(arena, devhost::BackWallSetting{4900, "4900"});
    const std::size_t side = svg.find("<g id=\"side-view\">");
    ASSERT_NE(side, std::string::npos);
    const std::string view = svg.substr(side, svg.find("</g>", side) - side);
    EXPECT_EQ(count(view, "<polyline"), arena.paths().size());
    EXPECT_EQ(count(view, "stroke-dasharray"), 2u) << "a line at each of +4900 and -4900";
    // The mark drawn at its height above the floor's line, 5 units a picture unit.
    const std::size_t markAt = view.find("fill=\"#e0245e\"");
    ASSERT_NE(markAt, std::string::npos) << "the reversal's mark";
    const std::size_t cyAt = view.rfind("cy=\"", markAt);
    const double drawnY = std::stod(view.substr(cyAt + 4));
    const std::size_t floorAt = view.find("floor 0");
    const std::size_t floorY = view.rfind("y=\"", floorAt);
    // The floor's name stands 4 below the floor's line.
    const double floorLine = std::stod(view.substr(floorY + 3)) - 4.0;
    EXPECT_NEAR(floorLine - drawnY, lob.where.z / 5.0, 0.1);

    // Each back wall line named by its own place, whatever the setting's sign:
    // the line toward the orange net (anchored at its end) and the one toward the blue net.
    // A value set after play is named with the shots it held over: none.
    const struct {
        devhost::BackWallSetting setting;
        std::string orangeSide, blueSide;
    } names[] = {
        {{4900, "4900"}, "4900", "-4900"},
        {{-300, "-300"}, "300 (no shot)", "-300 (no shot)"},
        {{300, "+300"}, "+300 (no shot)", "-300 (no shot)"},
    };
    for (const auto& [setting, orangeSide, blueSide] : names) {
        const std::string drawn = devhost::playSvg(arena, setting);
        const std::string named = drawn.substr(drawn.find("<g id=\"side-view\">"));
        EXPECT_NE(named.find("text-anchor=\"end\">" + orangeSide + "</text>"), std::string::npos) << setting.text;
        EXPECT_NE(named.find("text-anchor=\"start\">" + blueSide + "</text>"), std::string::npos) << setting.text;
        EXPECT_EQ(named.find("--"), std::string::npos) << setting.text;
        // The value play was judged by is drawn too, named with its shot.
        if (setting.value != 4900) {
            EXPECT_NE(named.find("text-anchor=\"end\">4900 (shot 1)</text>"), std::string::npos) << setting.text;
        }
    }
}

} // namespace

namespace {

TEST(PlayRecord, NotesEachFieldPlayMovedTo)
{
    // Orange's filter off; then the arena, where a lob flies over the bar within
    // blue's limits; a change of field with no play in it is no stretch.
    PlayRecord record;
    play(record, "qdrl_enabled 1\nqdrl_blue 1\nshoot orange 60\ntick 400\n"
                 "arena on\nqdrl_enabled 1\nqdrl_blue 1\nqdrl_back_wall 4900\nshoot blue 190 at 0 1200\ntick 400\n"
                 "arena off\narena on\n");
    const auto& fields = record.fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_FALSE(fields[0].arena);
    EXPECT_TRUE(fields[1].arena);
    EXPECT_EQ(fields[1].firstShot, 1u);
    // Orange's shot scores: its flight, the ball at rest on the centre spot, then the lob.
    ASSERT_EQ(record.paths().size(), 3u);
    EXPECT_FALSE(record.pathInArena(0));
    EXPECT_FALSE(record.pathInArena(1));
    EXPECT_TRUE(record.pathInArena(2));
    ASSERT_EQ(record.shotEntries().size(), 2u);
    EXPECT_TRUE(record.shotEntries()[0].blueOn);
    EXPECT_FALSE(record.shotEntries()[0].orangeOn);
    EXPECT_EQ(record.shotEntries()[1].outcome, PlayRecord::ShotEntry::Outcome::neither);
    EXPECT_EQ(record.shotEntries()[1].limits, "blue's limits 100.000000\xE2\x80\x93"
                                              "220.000000");

    const std::string svg = devhost::playSvg(record, devhost::BackWallSetting{5040, "5040"});
    // Each stretch headed in the list, the shot with no outcome listed as such.
    const std::size_t simple = svg.find(">From the start: the simple field</text>");
    const std::size_t arena = svg.find(": the arena</text>");
    const std::size_t lob = svg.find(">2: a shot at the orange net, neither turned back nor scored</text>");
    ASSERT_NE(simple, std::string::npos) << svg;
    ASSERT_NE(arena, std::string::npos);
    ASSERT_NE(lob, std::string::npos);
    EXPECT_LT(simple, arena);
    EXPECT_LT(arena, lob);
    EXPECT_EQ(count(svg, "class=\"field-change\""), 1u);
}

TEST(PlayRecord, OnePlaceOfPlayIsOneFieldEvenAfterARestart)
{
    // A restart in the same field starts no new stretch: nothing to tell apart.
    PlayRecord record;
    play(record, "shoot blue 60\ntick 100\nrestart\nshoot blue 60\ntick 100\n");
    EXPECT_EQ(record.fields().size(), 1u);
    EXPECT_FALSE(record.movedBetweenFields());
    const std::string svg = devhost::playSvg(record, devhost::BackWallSetting{5040, "5040"});
    EXPECT_EQ(svg.find("field-change"), std::string::npos);
    EXPECT_EQ(svg.find("From the start"), std::string::npos);
    EXPECT_EQ(svg.find("stroke-dasharray=\"7 4\""), std::string::npos) << "no path drawn as the simple field's";
}

} // namespace
