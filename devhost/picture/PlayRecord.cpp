#include "PlayRecord.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace devhost {

namespace {

const std::string_view orangeShot = "shot taken at orange net ";
const std::string_view blueShot = "shot taken at blue net ";
// A speed text longer than this is the module's business, not the picture's.
constexpr std::size_t maxSpeedText = 32;
// Beyond this distance from the centre a point is not drawn.
constexpr float farAway = 100000.0f;

bool drawable(float x, float y)
{
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < farAway && std::fabs(y) < farAway;
}

bool sameVector(const Vector& a, const Vector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// How far `p` lies from the stretch of straight line between `a` and `b`.
double distanceFromSegment(const PlayRecord::Point& p, const PlayRecord::Point& a, const PlayRecord::Point& b)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = p.x - a.x, vy = p.y - a.y, vz = p.z - a.z;
    const double length2 = ux * ux + uy * uy + uz * uz;
    const double along = length2 > 0 ? std::clamp((vx * ux + vy * uy + vz * uz) / length2, 0.0, 1.0) : 0.0;
    const double dx = vx - along * ux, dy = vy - along * uy, dz = vz - along * uz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A setting's text as it stands, shortened if very long.
std::string settingText(CvarRegistry& settings, std::string_view name)
{
    const Setting* setting = settings.find(name);
    if (setting == nullptr) {
        return "?";
    }
    return setting->value.size() <= maxSpeedText ? setting->value : setting->value.substr(0, maxSpeedText) + "...";
}

// A text's leading number; not a number if it has none.
double numberOf(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? std::nan("") : value;
}

} // namespace

std::string hostSpeedText(const Vector& velocity)
{
    const double x = velocity.x, y = velocity.y, z = velocity.z;
    const double kmh = std::sqrt(x * x + y * y + z * z) * 0.036;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, kmh, std::chars_format::fixed, 1);
    return result.ec == std::errc{} ? std::string(buffer, result.ptr) : "?";
}

double PlayRecord::settingNumber(std::string_view name) const
{
    const Setting* setting = settings_ == nullptr ? nullptr : settings_->find(name);
    return setting == nullptr ? std::nan("") : numberOf(setting->value);
}

bool PlayRecord::settingOn(std::string_view name) const
{
    // On as the module reads it: the whole number the setting holds, as `status` says it.
    const Setting* setting = settings_ == nullptr ? nullptr : settings_->find(name);
    return setting != nullptr && setting->intValue != 0;
}

std::string PlayRecord::recordingSwitches() const
{
    std::string on;
    for (const char* name : {"qdrl_update_min_blue", "qdrl_update_max_blue", "qdrl_update_min_orange",
                             "qdrl_update_max_orange", "qdrl_update_min_all", "qdrl_update_max_all"}) {
        if (settingOn(name)) {
            on += (on.empty() ? "" : " ") + std::string(name);
        }
    }
    return on;
}

void PlayRecord::noteBackWall()
{
    const Setting* setting = settings_ == nullptr ? nullptr : settings_->find("qdrl_back_wall");
    if (setting == nullptr) {
        return;
    }
    // Asked every frame: compared in place, copied only when it changed.
    if (!backWalls_.empty() && backWallValue_ == setting->value) {
        return;
    }
    backWallValue_ = setting->value;
    std::string text = settingText(*settings_, "qdrl_back_wall");
    if (backWalls_.empty() || backWalls_.back().text != text) {
        backWalls_.push_back(BackWallStretch{setting->intValue, std::move(text), shotEntries_.size(), paths_.size()});
    }
}

bool PlayRecord::hostInArena() const
{
    return host_ != nullptr && host_->world().inArena;
}

void PlayRecord::noteField(bool arena)
{
    inArena_ = inArena_ || arena;
    if (!fields_.empty() && fields_.back().arena == arena) {
        return;
    }
    // A new match in the other field: its play is a path of its own.
    pathBroken_ = pathBroken_ || !fields_.empty();
    fields_.push_back(FieldStretch{arena, shotEntries_.size(), paths_.size(), marks_.size(), place_ ? place_() : ""});
}

bool PlayRecord::pathInArena(std::size_t path) const
{
    bool arena = false;
    for (const FieldStretch& stretch : fields_) {
        if (stretch.firstPath > path) {
            break;
        }
        arena = stretch.arena;
    }
    return arena;
}

std::string PlayRecord::limitsText(bool blue) const
{
    if (settings_ == nullptr) {
        return {};
    }
    return std::string(blue ? "blue's" : "orange's") + " limits " +
           settingText(*settings_, blue ? "qdrl_min_blue" : "qdrl_min_orange") +
           "\xE2\x80\x93" + // an en dash in UTF-8
           settingText(*settings_, blue ? "qdrl_max_blue" : "qdrl_max_orange");
}

void PlayRecord::moduleLogged(std::string_view line)
{
    for (const auto& [prefix, net] : {std::pair{orangeShot, Net::orange}, std::pair{blueShot, Net::blue}}) {
        if (line.starts_with(prefix)) {
            // The module says so on every frame of a shot's flight: one shot until the ball is placed or turned.
            const bool newShot = !lastShot_ || lastShot_->net != net;
            const std::string_view speed = line.substr(prefix.size(), maxSpeedText);
            shotThisFrame_ = true;
            if (!newShot && lastShot_->speed == speed) {
                continue; // the same line as the last frame's
            }
            lastShot_ = Shot{net, std::string(speed)};
            if (newShot) {
                noteField(hostInArena());
                // On as the module reads it: the whole numbers of qdrl_enabled and the team's switch.
                const auto on = [&](std::string_view name) { return settingOn("qdrl_enabled") && settingOn(name); };
                shotEntries_.push_back(ShotEntry{net, numberOf(lastShot_->speed), ShotEntry::Outcome::neither,
                                                 settingNumber("qdrl_min_blue"), settingNumber("qdrl_max_blue"),
                                                 settingNumber("qdrl_min_orange"), settingNumber("qdrl_max_orange"),
                                                 recordingSwitches(), on("qdrl_blue"), on("qdrl_orange"),
                                                 lastShot_->speed, limitsText(net == Net::orange),
                                                 place_ ? place_() : ""});
            } else {
                shotEntries_.back().speed = numberOf(lastShot_->speed);
                shotEntries_.back().speedText = lastShot_->speed;
            }
        }
    }
}

void PlayRecord::ballVelocityWritten(const Actor& ball, Vector before)
{
    // A reversal turns the ball back along the field's length.
    const bool turned = (before.y > 0.0f && ball.velocity.y < 0.0f) || (before.y < 0.0f && ball.velocity.y > 0.0f);
    if (turned) {
        addMark(Mark::Kind::reversal, before.y > 0.0f ? Net::orange : Net::blue, ball.location, before);
    }
}

void PlayRecord::ballMoving(const World& world)
{
    noteBackWall();
    movingVelocity_ = world.ball.velocity;
    if (!world.ballPresent) {
        pathBroken_ = true;
        return;
    }
    noteField(world.inArena);
    const Point here{world.ball.location.x, world.ball.location.y, world.ball.location.z};
    // The ball was put somewhere else since the last frame: a new stretch of play.
    if (!pathBroken_ && !paths_.empty()) {
        const Point last = paths_.back().back();
        pathBroken_ = last.x != here.x || last.y != here.y || last.z != here.z;
    }
    if (pathBroken_) {
        // A shot line logged this frame, before the ball moved, is this stretch's own.
        if (!shotThisFrame_) {
            lastShot_.reset();
        }
        if (!drawable(here.x, here.y) || pointCount_ >= maxPoints_) {
            pathCut_ = pathCut_ || pointCount_ >= maxPoints_;
            return;
        }
        paths_.push_back({here});
        ++pointCount_;
        pathBroken_ = false;
        runPassed_.clear();
        runVelocity_ = Vector{std::nanf(""), 0.0f, 0.0f};
    }
}

void PlayRecord::ballMoved(const World& world, Goal goal)
{
    shotThisFrame_ = false;
    if (!world.ballPresent) {
        pathBroken_ = true;
        return;
    }
    if (!pathBroken_) {
        addPoint(Point{world.ball.location.x, world.ball.location.y, world.ball.location.z}, movingVelocity_);
    }
    if (goal != Goal::none) {
        addMark(Mark::Kind::goal, goal == Goal::orangeNet ? Net::orange : Net::blue, world.ball.location,
                movingVelocity_);
    }
}

void PlayRecord::addMark(Mark::Kind kind, Net net, const Vector& location, const Vector& velocity)
{
    noteField(hostInArena());
    Mark mark{kind, net, Point{location.x, location.y, location.z}, {}, false, {}, shotEntries_.size(), false, {}};
    if (place_) {
        mark.scriptLine = place_();
    }
    // Shots at the orange net are blue's, judged by blue's limits.
    mark.limits = limitsText(net == Net::orange);
    if (lastShot_ && lastShot_->net == net) {
        mark.speed = lastShot_->speed;
        mark.ofShot = true;
        shotEntries_.back().outcome =
            kind == Mark::Kind::goal ? ShotEntry::Outcome::scored : ShotEntry::Outcome::turnedBack;
    } else {
        mark.speed = hostSpeedText(velocity);
        mark.hostMeasure = true;
    }
    lastShot_.reset();
    marks_.push_back(std::move(mark));
}

void PlayRecord::addPoint(Point point, const Vector& velocity)
{
    std::vector<Point>& path = paths_.back();
    if (!drawable(point.x, point.y)) {
        pathBroken_ = true;
        return;
    }
    const Point last = path.back();
    if (last.x == point.x && last.y == point.y && last.z == point.z) {
        return;
    }
    // Still moving the same way: the run's end moves on, no new corner; unless
    // the frame ended against a wall (the simple field stops the ball there),
    // which takes the ball off the run's line.
    if (path.size() >= 2 && sameVector(velocity, runVelocity_) && runPassed_.empty() &&
        distanceFromSegment(last, path[path.size() - 2], point) <= pathTolerance) {
        path.back() = point;
        return;
    }
    // A gentle curve (a flight under gravity, a roll slowing down): the run's
    // end moves on while every point it passed stays near the straight line
    // from the run's corner (a ball that turns back along it does not).
    // Bounded, so that each frame's check stays short.
    if (path.size() >= 2 && runPassed_.size() < 64) {
        const Point corner = path[path.size() - 2];
        runPassed_.push_back(last);
        const bool close = std::all_of(runPassed_.begin(), runPassed_.end(), [&](const Point& passed) {
            return distanceFromSegment(passed, corner, point) <= pathTolerance;
        });
        if (close) {
            path.back() = point;
            return;
        }
    }
    runPassed_.clear();
    if (pointCount_ >= maxPoints_) {
        pathCut_ = true;
        pathBroken_ = true;
        return;
    }
    path.push_back(point);
    ++pointCount_;
    runVelocity_ = velocity;
}

// Each mark's name: "12" for the mark of the module's 12th shot, "12.2" for
// the second mark since then with no shot line of its own.
std::vector<std::string> markNames(const std::vector<PlayRecord::Mark>& marks)
{
    std::vector<std::string> names;
    std::size_t after = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].ofShot) {
            after = 0;
        } else {
            after = i > 0 && marks[i - 1].shot == marks[i].shot ? after + 1 : 1;
        }
        names.push_back(std::to_string(marks[i].shot) + (after > 0 ? "." + std::to_string(after) : ""));
    }
    return names;
}

std::vector<PlayRecord::BackWallStretch> backWallsToDraw(const PlayRecord& record, const BackWallSetting& last)
{
    std::vector<PlayRecord::BackWallStretch> stretches = record.backWalls();
    if (stretches.empty() || stretches.back().text != last.text) {
        stretches.push_back({last.value, last.text, record.shots(), record.paths().size()});
    }
    return stretches;
}

std::string stretchShots(const std::vector<PlayRecord::BackWallStretch>& stretches, std::size_t i,
                         std::size_t shots)
{
    const std::size_t first = stretches[i].firstShot + 1;
    const std::size_t last = i + 1 < stretches.size() ? stretches[i + 1].firstShot : shots;
    if (last < first) {
        return "no shot";
    }
    return first == last ? "shot " + std::to_string(first)
                         : "shots " + std::to_string(first) + "\xE2\x80\x93" + std::to_string(last);
}

} // namespace devhost
