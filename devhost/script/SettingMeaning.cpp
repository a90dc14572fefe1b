/*
 * Looks a setting's name up in a fixed table built into the program and gives back the text paired
 * with it. The lookup keeps no state between calls and reads no live setting, so the texts stay
 * the same whatever values the settings hold.
 */
#include "SettingMeaning.h"

#include <array>
#include <utility>

namespace devhost {

std::string settingMeaning(std::string_view name)
{
    // The size is written out, so a fifteenth pair does not compile until the 14 is raised; too
    // high a number compiles and leaves empty pairs at the end. A text split over several literals
    // is joined with nothing between the pieces, hence the space before each closing quote inside
    // a sentence.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> meanings{{
        {"qdrl_enabled", "on (1): the module judges the ball at every car input; off (0): it does nothing"},
        {"qdrl_blue", "on (1): a blue shot at the orange net (y > 0) outside qdrl_min_blue to qdrl_max_blue km/h "
                      "is turned back; off (0): blue shots are only logged"},
        {"qdrl_orange", "on (1): an orange shot at the blue net (y < 0) outside qdrl_min_orange to qdrl_max_orange "
                        "km/h is turned back; off (0): orange shots are only logged"},
        {"qdrl_min_blue", "km/h: a blue shot at the orange net slower than this is turned back while qdrl_blue is on"},
        {"qdrl_max_blue", "km/h: a blue shot at the orange net faster than this is turned back while qdrl_blue is on"},
        {"qdrl_min_orange",
         "km/h: an orange shot at the blue net slower than this is turned back while qdrl_orange is on"},
        {"qdrl_max_orange",
         "km/h: an orange shot at the blue net faster than this is turned back while qdrl_orange is on"},
        {"qdrl_update_min_blue", "on (1): each goal in the orange net sets qdrl_min_blue to the goal's speed"},
        {"qdrl_update_min_orange", "on (1): each goal in the blue net sets qdrl_min_orange to the goal's speed"},
        {"qdrl_update_min_all", "on (1): every goal sets both teams' minimums to its speed"},
        {"qdrl_update_max_blue", "on (1): each goal in the orange net sets qdrl_max_blue to the goal's speed"},
        {"qdrl_update_max_orange", "on (1): each goal in the blue net sets qdrl_max_orange to the goal's speed"},
        {"qdrl_update_max_all", "on (1): every goal sets both teams' maximums to its speed"},
        {"qdrl_back_wall", "units (1 = 1 cm) from the centre line: a ball is judged only past y = +VALUE "
                           "(toward the orange net) or y = -VALUE (toward the blue net)"},
    }};
    for (const auto& [setting, meaning] : meanings) {
        // The whole name must match, case included: "qdrl_min" finds nothing, although longer
        // names begin with it.
        if (setting == name) {
            return std::string(meaning);
        }
    }
    return {};
}

} // namespace devhost
