#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "../sdk/Host.h"

namespace devhost {

// The host's notes on what the module did, on the console beside its lines:
// a ball turned back, a goal, each command the module ran and each setting
// such a command changed. Every note starts with "~ ", which no line of the
// module starts with, so a reader tells the two apart.
class HostNotes : public PlayWatcher {
public:
    static constexpr std::string_view prefix = "~ ";

    // The notes go to `out`, the stream the host prints its console on.
    explicit HostNotes(std::ostream& out) : out_(out) {}

    void moduleLogged(std::string_view) override {}
    void ballVelocityWritten(const Actor& ball, Vector before) override;
    void ballMoving(const World&) override {}
    void ballMoved(const World& world, Goal goal) override;
    void moduleIssued(std::string_view command, bool log) override;
    void settingChangedByModule(const Setting& setting, const std::string& before) override;

private:
    void note(std::string_view text);

    std::ostream& out_;
};

// A coordinate or velocity for a note: one decimal, without a trailing ".0".
std::string noteNumber(float value);

} // namespace devhost
