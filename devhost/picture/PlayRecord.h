#pragma once

// devhost/picture/: the picture of play. PlayRecord watches play and keeps
// what to draw; PlaySvg draws it, with SvgText's pieces, and LabelLayout
// keeps the labels apart.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "../sdk/Host.h"

namespace devhost {

// Records a run's play for its picture: the ball's path and each reversal and goal.
class PlayRecord : public PlayWatcher {
public:
    // A long run keeps at most this many path points and marks; the rest is left out.
    static constexpr std::size_t defaultMaxPoints = 200000;
    static constexpr std::size_t maxMarks = 1000;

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
    };

    // The limits at each mark are read from the settings of the host watched;
    // a record no host tells of play has none.
    void watching(Host& host) override
    {
        settings_ = &host.settings();
        inArena_ = inArena_ || host.options().arena;
    }
    void moduleLogged(std::string_view line) override;
    void ballVelocityWritten(const Actor& ball, Vector before) override;
    void ballMoving(const World& world) override;
    void ballMoved(const World& world, Goal goal) override;

    // Each path is one unbroken stretch of motion: straight runs keep only their corners.
    const std::vector<std::vector<Point>>& paths() const { return paths_; }
    const std::vector<Mark>& marks() const { return marks_; }
    bool pathCut() const { return pathCut_; }
    std::size_t maxPoints() const { return maxPoints_; }
    std::size_t marksLeftOut() const { return marksLeftOut_; }
    // Some of the play was in the arena, where heights matter: the picture adds a side view.
    bool inArena() const { return inArena_; }

private:
    struct Shot {
        Net net;
        std::string speed;
    };

    void addMark(Mark::Kind kind, Net net, const Vector& location, const Vector& velocity);
    void addPoint(Point point, const Vector& velocity);

    std::size_t maxPoints_;
    std::vector<std::vector<Point>> paths_;
    std::size_t pointCount_ = 0;
    bool pathCut_ = false;
    bool pathBroken_ = true; // the next motion starts a new path
    Vector runVelocity_;     // the velocity of the path's last straight run
    Vector movingVelocity_;  // the velocity of the frame being played
    std::vector<Mark> marks_;
    std::size_t marksLeftOut_ = 0;
    std::optional<Shot> lastShot_; // the last shot line since the ball was placed or turned
    SettingsRegistry* settings_ = nullptr;
    bool inArena_ = false;
};

// The host's own measure of a speed, km/h with one decimal: |v| x 0.036.
std::string hostSpeedText(const Vector& velocity);

} // namespace devhost
