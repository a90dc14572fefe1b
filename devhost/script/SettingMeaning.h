#pragma once

#include <string>
#include <string_view>

namespace devhost {

// What a module setting does, in the host's words (team, net, unit), for
// `help NAME` below the module's own one-line description; empty for a
// name the host does not know.
std::string settingMeaning(std::string_view name);

} // namespace devhost
