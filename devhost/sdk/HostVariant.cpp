/*
 * Converts host choices between a HostVariant's four flags, an index from 0 to 15, and text such
 * as "hooks=add". One table points at the flags and another holds their keys and words, and a
 * position means the same choice in both. Parsed text becomes a list of positions and values,
 * which can be applied to a variant or compared with one.
 */
#include "HostVariant.h"

namespace devhost {

namespace {

// The order is a contract: position i here is row i of variantChoiceInfo, bit i of an index and
// the `which` of a Choice.
bool HostVariant::*const fields[] = {&HostVariant::deferredCommands, &HostVariant::addHooks,
                                     &HostVariant::silentSameValue, &HostVariant::reportAllHeld};

} // namespace

const std::vector<VariantChoiceInfo>& variantChoiceInfo()
{
    static const std::vector<VariantChoiceInfo> info = {
        {"commands", "now", "deferred"},
        {"hooks", "replace", "add"},
        {"same-value", "notify", "silent"},
        {"held", "differing", "all"},
    };
    return info;
}

HostVariant HostVariant::fromIndex(int index)
{
    HostVariant variant;
    for (int i = 0; i < 4; ++i) {
        // Index 5 (binary 0101) gives commands=deferred and same-value=silent, the other two
        // staying at their first word. Bits above the fourth are ignored.
        variant.*fields[i] = ((index >> i) & 1) != 0;
    }
    return variant;
}

std::string HostVariant::text() const
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const VariantChoiceInfo& info = variantChoiceInfo()[static_cast<std::size_t>(i)];
        text += std::string(i == 0 ? "" : ",") + info.key + "=" + (this->*fields[i] ? info.second : info.first);
    }
    return text;
}

HostVariant VariantChoices::applyTo(HostVariant base) const
{
    for (const Choice& choice : choices) {
        // Applied in the order written, so the last one wins: "hooks=add,hooks=replace" ends as
        // replace.
        base.*fields[choice.which] = choice.second;
    }
    return base;
}

bool VariantChoices::heldBy(const HostVariant& variant) const
{
    for (const Choice& choice : choices) {
        if (variant.*fields[choice.which] != choice.second) {
            return false;
        }
    }
    // An empty list is held by every variant; a list that gives one key both words is held by
    // none.
    return true;
}

std::optional<VariantChoices> parseVariantChoices(std::string_view text, std::string& error)
{
    VariantChoices result;
    const std::string_view all = text;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const auto equals = part.find('=');
        const std::string_view key = part.substr(0, equals);
        // Without an equals sign the word is empty, which matches no row, so a bare key such as
        // "hooks" is refused.
        const std::string_view word =
            equals == std::string_view::npos ? std::string_view{} : part.substr(equals + 1);
        bool known = false;
        for (int i = 0; i < 4 && !known; ++i) {
            const VariantChoiceInfo& info = variantChoiceInfo()[static_cast<std::size_t>(i)];
            if (key == info.key && (word == info.first || word == info.second)) {
                result.choices.push_back({i, word == info.second});
                known = true;
            }
        }
        if (!known) {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string.
            error.assign(1, '"');
            error.append(part);
            error.append(
                "\" is no host choice (commands=now|deferred, hooks=replace|add, same-value=notify|silent, "
                "held=differing|all)");
            if (part.empty() && !all.empty()) {
                // Most often a space after a comma: "hooks=add, held=all".
                error.append(": \"");
                error.append(all);
                error.append("\" has a comma with no choice beside it; choices are joined by commas with no spaces "
                             "(hooks=add,same-value=notify)");
            }
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            return result;
        }
        // A trailing comma leaves an empty rest, which the next round refuses as an empty part.
        text = text.substr(comma + 1);
    }
}

} // namespace devhost
