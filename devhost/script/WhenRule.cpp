/*
 * Turns the words of a rule into a bit set of host variants by recursive descent. The words are
 * first split at brackets, then one reader walks them from left to right, combining the sets of
 * single choices with bitwise operations. A failure travels up as an empty optional, with its text
 * left in the caller's error string. A mistyped choice also gets a suggestion, drawn from the
 * table of known choices.
 */
#include "WhenRule.h"

#include <algorithm>
#include <cstddef>

#include "NearestName.h"

namespace devhost {

namespace {

// The most brackets a rule may have open at once: a deeper line is no deep call.
constexpr int maxBracketDepth = 32;

// The words with each bracket a word of its own: "(hooks=add" is "(" and "hooks=add".
std::vector<std::string> bracketsApart(const std::vector<std::string>& words)
{
    std::vector<std::string> tokens;
    for (const std::string& word : words) {
        std::string part;
        for (const char c : word) {
            if (c == '(' || c == ')') {
                if (!part.empty()) {
                    // The moved-from string has no guaranteed content, so it is cleared before the
                    // next characters are added. "a)b" becomes "a", ")" and "b".
                    tokens.push_back(std::move(part));
                    part.clear();
                }
                tokens.emplace_back(1, c);
            } else {
                part += c;
            }
        }
        if (!part.empty()) {
            tokens.push_back(std::move(part));
        }
    }
    return tokens;
}

// Each level calls the one that binds closer: anyOf, allOf, one, then bracketed, which starts
// again at anyOf. All share next_, the first word not yet used; it never goes back, so a reader
// serves for one read.
class RuleReader {
public:
    RuleReader(const std::vector<std::string>& words, std::string& error) : words_(words), error_(error) {}

    std::optional<VariantSet> read()
    {
        const std::optional<VariantSet> set = anyOf();
        // anyOf stops at the first word it cannot use, so a rule is whole only if no words are
        // left.
        if (set && next_ < words_.size()) {
            error_ = words_[next_] == ")"
                         ? std::string("\")\" with no \"(\" before it")
                         : "\"" + words_[next_] + "\" where \"and\", \"or\" or the end of the line should be";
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
            // A failed right side empties the set, which ends the loop before another word is
            // taken.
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
        // A "not" covers only the choice or bracket after it: "not a and b" is (not a) and b.
        while (take("not")) {
            negated = !negated;
        }
        if (next_ == words_.size()) {
            // next_ is 0 here only when there are no words at all; otherwise the word before it
            // exists and can be quoted.
            error_ = next_ == 0 ? "no host choices after it" : "a host choice must follow \"" + words_[next_ - 1] + "\"";
            return std::nullopt;
        }
        const std::string& word = words_[next_];
        if (word == "(") {
            return bracketed(negated);
        }
        if (word == "and" || word == "or" || word == ")") {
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
        // The complement also sets the bits above the last variant; the mask clears them. With
        // four variants, 0011 negated becomes 1100.
        return negated ? everyVariant & ~set : set;
    }

    // "( RULE )", perhaps after an odd count of "not".
    std::optional<VariantSet> bracketed(bool negated)
    {
        // The 33rd bracket open at once is refused, which bounds the recursion.
        if (++depth_ > maxBracketDepth) {
            error_ = "brackets inside brackets more than " + std::to_string(maxBracketDepth) + " deep";
            return std::nullopt;
        }
        ++next_;
        const std::optional<VariantSet> set = anyOf();
        // Closed brackets no longer count, so "(a) or (b)" is only one deep.
        --depth_;
        if (!set) {
            return std::nullopt;
        }
        if (!take(")")) {
            error_ = next_ == words_.size() ? std::string("a \"(\" is not closed by a \")\"")
                                            : "\"" + words_[next_] + "\" where \"and\", \"or\" or \")\" should be";
            return std::nullopt;
        }
        return negated ? everyVariant & ~*set : *set;
    }

    const std::vector<std::string>& words_;
    std::string& error_;
    std::size_t next_ = 0;
    int depth_ = 0;
};

} // namespace

// Checks the parts from left to right and makes a suggestion for the first unknown one only; later
// mistakes are not looked at.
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
        // Without the npos test, comma + 1 would wrap to 0 and the loop would check the last part
        // forever.
        choices = comma == std::string_view::npos ? std::string_view{} : choices.substr(comma + 1);
    }
    return {};
}

std::optional<VariantSet> parseWhenRule(const std::vector<std::string>& words, std::string& error)
{
    // The reader keeps a reference to these words, so they need a name that outlives the read.
    const std::vector<std::string> tokens = bracketsApart(words);
    return RuleReader(tokens, error).read();
}

} // namespace devhost
