#pragma once

#include <map>
#include <string>
#include <string_view>

#include "../devhost/sdk/Host.h"

// Marks the setting each command the module issues names as set: a recording
// switch sets its team's limits through such commands.
class ModuleCommands final : public devhost::PlayWatcher {
public:
    explicit ModuleCommands(std::map<std::string, bool>& set) : set_(set) {}
    void moduleLogged(std::string_view) override {}
    void ballVelocityWritten(const devhost::Actor&, Vector) override {}
    void ballMoving(const devhost::World&) override {}
    void ballMoved(const devhost::World&, devhost::Goal) override {}
    void moduleIssued(std::string_view command, bool) override
    {
        set_[std::string(command.substr(0, command.find_first_of(" \t")))] = true;
    }

private:
    std::map<std::string, bool>& set_;
};
