#include "WhenRule.h"

#include <algorithm>
#include <cstddef>

#include "NearestName.h"

namespace devhost {

namespace {

class RuleReader {
public:
    RuleReader(const std::vector<std::string>& words, std::string& error) : words_(words), error_(error) {}

    std::optional<VariantSet> read()
    {
        const std::optional<VariantSet> set = anyOf();
        if (set && next_ < words_.size()) {
            error_ = "\"" + words_[next_] + "\" where \"and\", \"or\" or the end of the line should be";
            return std::nullopt;
        }
        return set;
    }

private:
    bool take(const char* word)
    {
        if (next_ < words_.size() && words_[next_] == word) {
            ++next_;
            return true;
        }
        return false;
    }

    std::optional<VariantSet> anyOf()
    {
        std::optional<VariantSet> set = allOf();
        while (set && take("or")) {
            const std::optional<VariantSet> more = allOf();
            set = more ? std::optional<VariantSet>(*set | *more) : std::nullopt;
        }
        return set;
    }

    std::optional<VariantSet> allOf()
    {
        std::optional<VariantSet> set = one();
        while (set && take("and")) {
            const std::optional<VariantSet> more = one();
            set = more ? std::optional<VariantSet>(*set & *more) : std::nullopt;
        }
        return set;
    }

    std::optional<VariantSet> one()
    {
        // Counted, not recursed into: a line of many "not"s is no deep call.
        bool negated = false;
        while (take("not")) {
            negated = !negated;
        }
        if (next_ == words_.size()) {
            error_ = next_ == 0 ? "no host choices after it" : "a host choice must follow \"" + words_[next_ - 1] + "\"";
            return std::nullopt;
        }
        const std::string& word = words_[next_];
        if (word == "and" || word == "or") {
            error_ = "\"" + word + "\" where a host choice should be";
            return std::nullopt;
        }
        const std::optional<VariantChoices> choices = parseVariantChoices(word, error_);
        if (!choices) {
            error_ += choiceSuggestion(word);
            return std::nullopt;
        }
        ++next_;
        VariantSet set = 0;
        for (int i = 0; i < HostVariant::count; ++i) {
            if (choices->heldBy(HostVariant::fromIndex(i))) {
                set |= VariantSet{1} << i;
            }
        }
        return negated ? everyVariant & ~set : set;
    }

    const std::vector<std::string>& words_;
    std::string& error_;
    std::size_t next_ = 0;
};

} // namespace

std::string choiceSuggestion(std::string_view choices)
{
    std::vector<std::string> known;
    for (const VariantChoiceInfo& info : variantChoiceInfo()) {
        known.push_back(std::string(info.key) + "=" + info.first);
        known.push_back(std::string(info.key) + "=" + info.second);
    }
    while (!choices.empty()) {
        const auto comma = choices.find(',');
        const std::string_view part = choices.substr(0, comma);
        if (std::ranges::find(known, part) == known.end()) {
            return didYouMean(part, known);
        }
        choices = comma == std::string_view::npos ? std::string_view{} : choices.substr(comma + 1);
    }
    return {};
}

std::optional<VariantSet> parseWhenRule(const std::vector<std::string>& words, std::string& error)
{
    return RuleReader(words, error).read();
}

} // namespace devhost
