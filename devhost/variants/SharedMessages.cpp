#include "SharedMessages.h"

#include <algorithm>
#include <unordered_map>

#include "../sdk/HostVariant.h"
#include "VariantSummary.h"

namespace devhost {

namespace {

// Where a line names its own variant, this stands for it: a line break,
// which no line holds (any other byte may be in a line, and come back as a name).
constexpr std::string_view placeholder = "\n";

struct Message {
    std::string key; // the line with its variant's name replaced
    std::vector<int> variants;
};

std::string withoutVariant(std::string line, const std::string& name)
{
    for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at + placeholder.size())) {
        line.replace(at, name.size(), placeholder);
    }
    return line;
}

std::string namesOf(const std::vector<int>& variants)
{
    std::string names;
    for (const int i : variants) {
        names += (names.empty() ? "" : "; ") + HostVariant::fromIndex(i).text();
    }
    return names;
}

} // namespace

std::string variantsText(const std::vector<int>& variants)
{
    std::vector<bool> chosen(HostVariant::count, false);
    for (const int i : variants) {
        chosen[static_cast<std::size_t>(i)] = true;
    }
    const std::string rule = variantRule(chosen);
    return rule.empty() ? namesOf(variants) : "exactly when " + rule;
}

std::vector<std::string> sharedMessages(const std::vector<std::string>& errors)
{
    std::vector<Message> messages;
    // Where each line is in `messages`: a long run's thousands of lines are each looked up once.
    std::unordered_map<std::string, std::size_t> found;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const std::string name = HostVariant::fromIndex(static_cast<int>(i)).text();
        std::size_t start = 0;
        while (start < errors[i].size()) {
            const std::size_t end = std::min(errors[i].find('\n', start), errors[i].size());
            const std::string key = withoutVariant(errors[i].substr(start, end - start), name);
            start = end + 1;
            const auto [at, added] = found.try_emplace(key, messages.size());
            if (added) {
                messages.push_back({key, {static_cast<int>(i)}});
            } else if (messages[at->second].variants.back() != static_cast<int>(i)) {
                messages[at->second].variants.push_back(static_cast<int>(i));
            }
        }
    }
    // A stopped run ran only the first variants: what is said of the others is nothing.
    const int ran = static_cast<int>(errors.size());
    const std::string ofThoseThatRan =
        ran < HostVariant::count ? " (of the " + std::to_string(ran) + " variants that ran)" : "";
    std::vector<std::string> lines;
    for (const Message& message : messages) {
        std::vector<bool> chosen(HostVariant::count, false);
        for (const int i : message.variants) {
            chosen[static_cast<std::size_t>(i)] = true;
        }
        const bool everyOne = static_cast<int>(message.variants.size()) == ran;
        const std::string rule = everyOne ? std::string() : variantRule(chosen, ran);
        const std::string who = everyOne && ran == HostVariant::count ? "every variant"
                                : everyOne ? "every variant that ran (" + std::to_string(ran) + " of " +
                                                 std::to_string(HostVariant::count) + ")"
                                : message.variants.size() == 1
                                    ? HostVariant::fromIndex(message.variants[0]).text()
                                : rule.empty() ? namesOf(message.variants)
                                               : "variants where " + rule + ofThoseThatRan;
        std::string line = message.key;
        const auto at = line.find(placeholder);
        if (at != std::string::npos) {
            // "expectation failed under VARIANT" reads "under variants where hooks=add".
            line.replace(at, placeholder.size(), who);
            for (auto more = line.find(placeholder); more != std::string::npos; more = line.find(placeholder)) {
                line.replace(more, placeholder.size(), "(the same)");
            }
        } else if (!everyOne || ran < HostVariant::count) {
            line += " (under " + who + ")";
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace devhost
