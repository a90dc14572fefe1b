/*
 * Turns the pass or fail verdicts of the host's variants into a short sentence about the host
 * choices behind them. variantRule tries candidate rules from the smallest up, and separates
 * checks a candidate against the verdicts, numbered as HostVariant::fromIndex counts variants.
 * explainFailures settles the all-pass and all-fail cases itself and puts the result of the search
 * into words for the rest.
 */
#include "VariantSummary.h"

#include "../sdk/HostVariant.h"

namespace devhost {

namespace {

// A rule over some of the host's choices: all of them made ("and") or any of them ("or").
struct Rule {
    VariantChoices choices;
    bool any = false;

    bool holdsFor(const HostVariant& variant) const
    {
        if (!any) {
            return choices.heldBy(variant);
        }
        // Each choice is wrapped in a set of its own, so one held choice is enough; heldBy on the
        // whole set is the "and" case above.
        for (const VariantChoices::Choice& choice : choices.choices) {
            if (VariantChoices{{choice}}.heldBy(variant)) {
                return true;
            }
        }
        return false;
    }

    std::string text() const
    {
        std::string out;
        for (const VariantChoices::Choice& choice : choices.choices) {
            const VariantChoiceInfo& info = variantChoiceInfo()[static_cast<std::size_t>(choice.which)];
            if (!out.empty()) {
                out += any ? " or " : " and ";
            }
            out += std::string(info.key) + "=" + (choice.second ? info.second : info.first);
        }
        return out;
    }
};

// Whether the rule holds for exactly the chosen ones of the first `considered` variants.
bool separates(const Rule& rule, const std::vector<bool>& failed, int considered)
{
    for (int i = 0; i < considered; ++i) {
        if (rule.holdsFor(HostVariant::fromIndex(i)) != failed[static_cast<std::size_t>(i)]) {
            return false;
        }
    }
    return true;
}

int bitCount(int bits)
{
    int count = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 6 (binary 110)
    // becomes 4, then 0, and gives 2.
    for (; bits != 0; bits &= bits - 1) {
        ++count;
    }
    return count;
}

} // namespace

std::string variantRule(const std::vector<bool>& chosen, int considered)
{
    // The fewest choices first; for each number of them, "and" before "or",
    // then the choices in their usual order.
    for (int size = 1; size <= HostVariant::choiceCount; ++size) {
        for (bool any : {false, true}) {
            for (int which = 1; which < (1 << HostVariant::choiceCount); ++which) {
                if (bitCount(which) != size) {
                    continue;
                }
                // Bit n of words picks the word of the nth selected choice, so n advances only
                // past bits set in which: with which 5 and words 2, choice 0 takes its first word
                // and choice 2 its second.
                for (int words = 0; words < (1 << size); ++words) {
                    Rule rule;
                    rule.any = any;
                    int n = 0;
                    for (int c = 0; c < HostVariant::choiceCount; ++c) {
                        if ((which >> c & 1) != 0) {
                            rule.choices.choices.push_back({c, (words >> n++ & 1) != 0});
                        }
                    }
                    if (separates(rule, chosen, considered)) {
                        return rule.text();
                    }
                }
            }
        }
    }
    return {};
}

std::string explainFailures(const std::vector<bool>& failed)
{
    int failures = 0;
    for (int i = 0; i < HostVariant::count; ++i) {
        // at() throws on a list shorter than the variant count, before separates indexes the same
        // list unchecked.
        failures += failed.at(static_cast<std::size_t>(i)) ? 1 : 0;
    }
    if (failures == 0) {
        return {};
    }
    if (failures == HostVariant::count) {
        return "fails under every variant: no host choice matters";
    }
    if (const std::string rule = variantRule(failed); !rule.empty()) {
        return "fails exactly when " + rule;
    }
    return "no rule of the host's choices joined only by \"and\" or only by \"or\" separates the " +
           std::to_string(failures) + " failing variants from the " +
           std::to_string(HostVariant::count - failures) + " that pass";
}

} // namespace devhost
