#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devhost {

// The choices a host may make where the module leaves them open. The first
// word of each is the default, today's behaviour.
struct HostVariant {
    bool deferredCommands = false; // commands=now|deferred: a command the module issues runs at once, or
                                   // after the outermost callback
    bool addHooks = false;         // hooks=replace|add: a repeated post hook request replaces, or adds
    bool silentSameValue = false;  // same-value=notify|silent: a set to the value held runs the callables, or not
    bool reportAllHeld = false;    // held=differing|all: after onLoad, report the settings that differ, or all

    // The four choices above, and the sixteen variants they make.
    static constexpr int choiceCount = 4;
    static constexpr int count = 1 << choiceCount;
    // Variant 0 to 15: each bit one choice, in the order above.
    static HostVariant fromIndex(int index);

    // "commands=now,hooks=replace,same-value=notify,held=differing"
    std::string text() const;

    bool operator==(const HostVariant&) const = default;
};

// Some of the choices, as written in "hooks=add,commands=deferred".
struct VariantChoices {
    struct Choice {
        int which; // 0 commands, 1 hooks, 2 same-value, 3 held
        bool second;
    };
    std::vector<Choice> choices;

    // The variant with these choices made, the others as in `base`.
    HostVariant applyTo(HostVariant base) const;
    // True if the variant makes every one of these choices.
    bool heldBy(const HostVariant& variant) const;
};

// Reads "KEY=WORD[,KEY=WORD...]"; the error text if it cannot.
std::optional<VariantChoices> parseVariantChoices(std::string_view text, std::string& error);

// The names and words of the choices, for help and completion.
struct VariantChoiceInfo {
    const char* key;
    const char* first;
    const char* second;
};
const std::vector<VariantChoiceInfo>& variantChoiceInfo();

} // namespace devhost
