#include "OutcomeRule.h"

#include <algorithm>
#include <bit>
#include <sstream>
#include <vector>

#include "VariantSummary.h"

namespace devhost {

namespace {

std::vector<bool> asFlags(VariantSet set)
{
    std::vector<bool> flags;
    for (int i = 0; i < HostVariant::count; ++i) {
        flags.push_back((set >> i & 1) != 0);
    }
    return flags;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Rules of choices in brackets joined by "or", each all of its choices:
// for a set that no single "and" or "or" rule selects. Each rule taken covers
// the most variants not yet covered, fewest choices first.
std::string rulesJoinedByOr(VariantSet set)
{
    struct Term {
        VariantSet set = 0;
        std::string text;
        int choices = 0;
    };
    std::vector<Term> terms;
    int powers = 1;
    for (int i = 0; i < HostVariant::choiceCount; ++i) {
        powers *= 3;
    }
    for (int code = 1; code < powers; ++code) {
        Term term;
        term.set = everyVariant;
        std::vector<std::string> words;
        for (int which = 0, rest = code; which < HostVariant::choiceCount; ++which, rest /= 3) {
            if (rest % 3 == 0) {
                continue;
            }
            const bool second = rest % 3 == 2;
            const VariantChoiceInfo& info = variantChoiceInfo()[static_cast<std::size_t>(which)];
            words.push_back(std::string(info.key) + "=" + (second ? info.second : info.first));
            VariantSet making = 0;
            for (int v = 0; v < HostVariant::count; ++v) {
                if (((v >> which & 1) != 0) == second) {
                    making |= VariantSet{1} << v;
                }
            }
            term.set &= making;
            ++term.choices;
        }
        for (const std::string& word : words) {
            term.text += (term.text.empty() ? "" : " and ") + word;
        }
        if (words.size() > 1) {
            term.text = "(" + term.text + ")";
        }
        if ((term.set & ~set) == 0) {
            terms.push_back(term);
        }
    }
    std::ranges::stable_sort(terms, {}, &Term::choices);
    std::string text;
    for (VariantSet left = set; left != 0;) {
        const Term* best = nullptr;
        for (const Term& term : terms) {
            if (best == nullptr || std::popcount(term.set & left) > std::popcount(best->set & left)) {
                best = &term;
            }
        }
        text += (text.empty() ? "" : " or ") + best->text;
        left &= ~best->set;
    }
    return text;
}

} // namespace

std::string whenRuleFor(VariantSet set)
{
    std::string rule = variantRule(asFlags(set));
    if (rule.empty() || rule.find(" or ") != std::string::npos) {
        // "not (A and B)" reads as the summary's rule of the other variants.
        const std::string other = variantRule(asFlags(everyVariant & ~set));
        if (!other.empty() && other.find(" or ") == std::string::npos) {
            rule = "not (" + other + ")";
        }
    }
    if (rule.empty()) {
        rule = rulesJoinedByOr(set);
    }
    // Read back as a `when` reads it, or not written at all.
    std::string unused;
    return parseWhenRule(wordsOf(rule), unused) == set ? rule : std::string();
}

} // namespace devhost
