#pragma once

// devhost/picture/: the picture of play. PlayRecord watches play and keeps
// what to draw; PlaySvg draws it, with SvgText's pieces: the field (LabelLayout
// keeps its labels apart), ShotChart the chart of every shot, MarkList the
// list of marks, SideView the arena from the side.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../sdk/Host.h"

namespace devhost {

// qdrl_back_wall as the run left it: the whole number the module judges by
// and the text the setting holds.
struct BackWallSetting {
    int value = 0;
    std::string text;
};

// Records a run's play for its picture: the ball's path and each reversal and goal.
class PlayRecord : public PlayWatcher {
public:
    // A long run keeps at most this many path points; the rest is left out.
    // Every mark is kept, however long the run.
    static constexpr std::size_t defaultMaxPoints = 200000;

    explicit PlayRecord(std::size_t maxPoints = defaultMaxPoints) : maxPoints_(maxPoints) {}

    struct Point {
        float x;
        float y;
        float z = 0.0f; // the height, drawn in the arena's side view
    };
    enum class Net { orange, blue };
    struct Mark {
        enum class Kind { reversal, goal } kind;
        Net net;     // the net the ball was heading for
        Point where; // the ball's location on the field, top-down
        std::string speed;
        // No shot line was logged: `speed` is the host's own measure.
        bool hostMeasure = false;
        // The attacking team's limits as their settings held them at that
        // moment ("blue's limits 100.000000–220.000000"); empty if not known.
        std::string limits;
        // The shot it answers: the count of shot lines logged so far (0: none
        // yet). `ofShot` is false for a mark with no shot line of its own.
        std::size_t shot = 0;
        bool ofShot = false;
        // Where the run was when it happened ("12", "drills.qdrl:3"); empty if not told.
        std::string scriptLine;
    };

    // Each shot the module logged, for the chart: its speed and what came of
    // it, with both teams' limits and the recording switches as they stood.
    struct ShotEntry {
        Net net; // the net it was taken at
        double speed; // not a number if the shot line's text is none
        enum class Outcome { neither, turnedBack, scored } outcome = Outcome::neither;
        double minBlue, maxBlue, minOrange, maxOrange;
        std::string recording; // the recording switches on, by name; empty if none
        // Each team's filter on as the module reads it: qdrl_enabled and the team's switch.
        bool blueOn = false, orangeOn = false;
        std::string speedText; // as the shot line gave it
        std::string limits;    // the shooting team's limits, as a mark's
        std::string scriptLine; // where the run was at its first line
    };

    // Where play went on in the other field (the simple field or the arena)
    // than before: from the shot after `firstShot`, the path `firstPath` and
    // the mark `firstMark`. The first stretch is where play began.
    struct FieldStretch {
        bool arena = false;
        std::size_t firstShot = 0;
        std::size_t firstPath = 0;
        std::size_t firstMark = 0;
        std::string scriptLine; // where the run was when play there began
    };

    // A value qdrl_back_wall held while play went on, from the shot after
    // `firstShot` (0: from the start) and the path `firstPath`.
    struct BackWallStretch {
        int value = 0;
        std::string text;
        std::size_t firstShot = 0;
        std::size_t firstPath = 0;
    };

    // Tells the record where in the script the run is, for each mark's legend line.
    void placeFrom(std::function<std::string()> place) { place_ = std::move(place); }

    // The limits at each mark are read from the settings of the host watched;
    // a record no host tells of play has none.
    void watching(Host& host) override
    {
        host_ = &host;
        settings_ = &host.settings();
        inArena_ = inArena_ || host.world().inArena;
    }
    void stoppedWatching() override
    {
        host_ = nullptr;
        settings_ = nullptr;
    }
    void moduleLogged(std::string_view line) override;
    void ballVelocityWritten(const Actor& ball, Vector before) override;
    void ballMoving(const World& world) override;
    void ballMoved(const World& world, Goal goal) override;

    // Each path is one unbroken stretch of motion: straight runs keep only their
    // corners, and a curved flight a corner wherever the straight line from the
    // last one would stray more than pathTolerance from where the ball went.
    static constexpr float pathTolerance = 2.0f;
    const std::vector<std::vector<Point>>& paths() const { return paths_; }
    const std::vector<Mark>& marks() const { return marks_; }
    bool pathCut() const { return pathCut_; }
    std::size_t maxPoints() const { return maxPoints_; }
    std::size_t shots() const { return shotEntries_.size(); }
    const std::vector<ShotEntry>& shotEntries() const { return shotEntries_; }
    // Each value qdrl_back_wall held during play, in order; none if the setting does not exist.
    const std::vector<BackWallStretch>& backWalls() const { return backWalls_; }
    // Some of the play was in the arena, where heights matter: the picture adds a side view.
    bool inArena() const { return inArena_; }
    // The fields play was in, in order: one stretch unless play moved between fields.
    const std::vector<FieldStretch>& fields() const { return fields_; }
    bool movedBetweenFields() const { return fields_.size() > 1; }
    // Whether the path `path` was played in the arena.
    bool pathInArena(std::size_t path) const;

private:
    struct Shot {
        Net net;
        std::string speed;
    };

    void addMark(Mark::Kind kind, Net net, const Vector& location, const Vector& velocity);
    void addPoint(Point point, const Vector& velocity);
    // Notes qdrl_back_wall's value if it changed since the last stretch.
    void noteBackWall();
    // Notes the field play goes on in, a new stretch if it changed.
    void noteField(bool arena);
    // The field of the host watched (the simple field if none).
    bool hostInArena() const;
    // A team's limits as their settings hold them ("blue's limits 100.000000–220.000000").
    std::string limitsText(bool blue) const;
    // A setting's value as a number; not a number if it is none or missing.
    double settingNumber(std::string_view name) const;
    // A switch is on as the module reads it; off if it is missing.
    bool settingOn(std::string_view name) const;
    // The recording switches that are on, by name.
    std::string recordingSwitches() const;

    std::size_t maxPoints_;
    std::vector<std::vector<Point>> paths_;
    std::size_t pointCount_ = 0;
    bool pathCut_ = false;
    bool pathBroken_ = true; // the next motion starts a new path
    Vector runVelocity_;     // the velocity of the path's last straight run
    std::vector<Point> runPassed_; // the points of a curved run left out since its last corner
    Vector movingVelocity_;  // the velocity of the frame being played
    std::vector<Mark> marks_;
    std::vector<ShotEntry> shotEntries_;
    std::vector<BackWallStretch> backWalls_;
    std::string backWallValue_; // qdrl_back_wall's value when last noted
    std::function<std::string()> place_;
    std::optional<Shot> lastShot_; // the last shot line since the ball was placed or turned
    bool shotThisFrame_ = false;   // a shot line was logged in the frame being played
    Host* host_ = nullptr;
    CvarRegistry* settings_ = nullptr;
    bool inArena_ = false;
    std::vector<FieldStretch> fields_;
};

// The host's own measure of a speed, km/h with one decimal: |v| x 0.036.
std::string hostSpeedText(const Vector& velocity);

// Each mark's name, as the picture labels it: "12" for the mark of the
// module's 12th shot, "12.2" for the second mark since then with no shot line.
std::vector<std::string> markNames(const std::vector<PlayRecord::Mark>& marks);

// Every value qdrl_back_wall held during play, with the value the run left
// (`last`) as the last stretch if play never read it.
std::vector<PlayRecord::BackWallStretch> backWallsToDraw(const PlayRecord& record, const BackWallSetting& last);

// The shots the ith stretch held over: "shots 3–40", "shot 41", "no shot".
std::string stretchShots(const std::vector<PlayRecord::BackWallStretch>& stretches, std::size_t i,
                         std::size_t shots);

} // namespace devhost
