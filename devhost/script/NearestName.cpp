#include "NearestName.h"

#include <cctype>

#include <algorithm>

namespace devhost {

std::size_t editDistance(std::string_view a, std::string_view b)
{
    // Three rows of the classic table: the one two back is for swaps.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& names)
{
    // Short words are near many names: allow fewer edits there.
    const std::size_t allowed = word.size() <= 4 ? 1 : word.size() <= 8 ? 2 : 3;
    std::optional<std::string> nearest;
    std::size_t best = allowed + 1;
    // The same name in other letter case (caps lock, a name copied from a
    // document) is the likeliest meaning of all.
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    };
    for (const std::string& name : names) {
        if (name.size() == word.size() && name != word && lower(name) == lower(word)) {
            return name;
        }
    }
    for (const std::string& name : names) {
        // Each edit changes the length by one at most: a length further off is no typo,
        // and a line-long word is not measured against every name.
        const std::size_t apart = name.size() > word.size() ? name.size() - word.size() : word.size() - name.size();
        if (apart > allowed) {
            continue;
        }
        const std::size_t distance = editDistance(word, name);
        if (distance < best && name != word) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& names)
{
    const std::optional<std::string> nearest = nearestName(word, names);
    return nearest ? "; did you mean " + *nearest + "?" : "";
}

} // namespace devhost
