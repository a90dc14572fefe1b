/*
 * Merges what separate runs of a script found for its expect lines into changes to those lines,
 * split by host variant where the results differ. A run's result is either written out as keyed
 * text and read back, or produced in this process by a second run under the default host. Variants
 * are handled as bits of a VariantSet: bit v stands for HostVariant::fromIndex(v), and bit 0 for
 * the default host. Both functions that build changes compare outcomes per line, turn sets of bits
 * into `when` rules with whenRuleFor, and put a refusal in place of the new lines when no rule
 * fits.
 */
#include "AcceptVariants.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <bit>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "../script/ScriptOptions.h"
#include "../variants/OutcomeRule.h"

namespace devhost {

namespace {

// Where the default host's run prints: nowhere, at no cost.
class NoOutput : public std::streambuf {
protected:
    // An ostream takes an eof result as a failed write and sets its badbit, so this reports
    // success for every character, even when c is itself eof.
    int overflow(int c) override { return traits_type::not_eof(c); }
};

// Searches the indices for an equal variant. The result doubles as a bit position in a VariantSet
// and as the name of a .found file, so it must agree with fromIndex.
int variantIndex(const HostVariant& variant)
{
    for (int i = 0; i < HostVariant::count; ++i) {
        if (HostVariant::fromIndex(i) == variant) {
            return i;
        }
    }
    // A variant that equals none of them gets 0, the default host's index.
    return 0;
}

// Splits at any whitespace and drops empty words, so it undoes joined as long as no word contains
// whitespace.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The set a `when` selects; every variant for a line without one.
VariantSet selectedBy(const std::vector<std::string>& when)
{
    if (when.empty()) {
        return everyVariant;
    }
    // The parser's message is dropped: a rule that does not parse selects no variant, and
    // changesOfOneVariant then leaves the line's change alone.
    std::string unused;
    return parseWhenRule(when, unused).value_or(0);
}

// Both parts come without their keywords: body "a" with when "hooks=add" gives "expect a when
// hooks=add", and an empty when gives "expect a".
std::string withWhen(const std::string& body, const std::string& when)
{
    return "expect " + body + (when.empty() ? "" : " when " + when);
}

// Said of a set of variants among those that checked a line (`checked`).
std::string variantsText(VariantSet set, VariantSet checked)
{
    return set == checked ? "every variant that checked it" : "variants where " + whenRuleFor(set);
}

// What a line came to under one variant: the line itself if it held, else what was found.
std::vector<std::string> outcome(const ScriptRunner::FoundLine& line)
{
    // Using the written text for a held line lets it compare equal to a failing variant whose
    // found bodies come to that same text.
    return line.held ? std::vector<std::string>{line.written} : line.found.bodies;
}

} // namespace

// The result is the hash in hex, a space and the length in bytes; an empty text gives
// "cbf29ce484222325 0".
std::string scriptDigest(std::string_view text)
{
    // FNV-1a: enough to tell an edited script from the one that ran.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Without the cast, a negative char would be sign-extended and flip the upper bits of the
        // hash, so the digest would depend on whether char is signed. The product wraps modulo
        // 2^64, as unsigned arithmetic does.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::ostringstream hex;
    hex << std::hex << hash << ' ' << std::dec << text.size();
    return hex.str();
}

// Puts one "key value" pair on each line, so no value may contain a line break. The fields of an
// expect line stand between "line" and "end", and optional ones are left out when empty.
void writeRunFound(std::ostream& out, const RunFound& found)
{
    out << "script " << found.script << '\n';
    for (const ScriptRunner::FoundLine& line : found.lines) {
        out << "line " << line.line << "\nheld " << (line.held ? 1 : 0) << "\nran " << line.ran << "\nwritten "
            << line.written << '\n';
        if (!line.when.empty()) {
            out << "when " << joined(line.when) << '\n';
        }
        for (const std::string& body : line.found.bodies) {
            out << "body " << body << '\n';
        }
        if (!line.found.refusal.empty()) {
            out << "refusal " << line.found.refusal << '\n';
        }
        out << "end\n";
    }
    for (const std::string& label : found.sourced) {
        out << "sourced " << label << '\n';
    }
    // Comes last because readRunFound accepts a file only once it reaches this word; a child
    // stopped halfway leaves none.
    out << "done\n";
}

// Splits each line at its first space, so "body a b" yields key "body" and value "a b". An unknown
// key or a missing "done" rejects the whole input instead of returning part of it.
std::optional<RunFound> readRunFound(std::istream& in)
{
    RunFound found;
    ScriptRunner::FoundLine line{};
    for (std::string text; std::getline(in, text);) {
        const std::size_t space = text.find(' ');
        const std::string key = text.substr(0, space);
        const std::string value = space == std::string::npos ? "" : text.substr(space + 1);
        if (key == "line") {
            // Clears the bodies, `when` and refusal of the previous record, which the new one may
            // not mention and would otherwise inherit.
            line = {};
            line.line = std::atoi(value.c_str());
        } else if (key == "held") {
            line.held = value == "1";
        } else if (key == "ran") {
            line.ran = value;
        } else if (key == "written") {
            line.written = value;
        } else if (key == "when") {
            line.when = wordsOf(value);
        } else if (key == "body") {
            line.found.bodies.push_back(value);
        } else if (key == "refusal") {
            line.found.refusal = value;
        } else if (key == "end") {
            found.lines.push_back(line);
        } else if (key == "script") {
            found.script = value;
        } else if (key == "sourced") {
            found.sourced.push_back(value);
        } else if (key == "done") {
            return found;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt; // cut short
}

std::filesystem::path runFoundPath(const std::filesystem::path& folder, const HostVariant& variant)
{
    return folder / (std::to_string(variantIndex(variant)) + ".found");
}

// Expects byVariant in index order with at most HostVariant::count entries, since the position v
// picks both the slot in records and the bit in the sets. The map returns the changes in ascending
// line order.
std::vector<LineChange> changesAcrossVariants(const std::vector<RunFound>& byVariant)
{
    // Each line of the top script with what each variant that checked it found.
    std::map<int, std::vector<const ScriptRunner::FoundLine*>> lines;
    for (std::size_t v = 0; v < byVariant.size(); ++v) {
        for (const ScriptRunner::FoundLine& line : byVariant[v].lines) {
            auto& records = lines[line.line];
            // Only the first resize of a line has an effect. A slot that stays null means that
            // variant did not check the line. The pointers refer into byVariant, which must
            // outlive them.
            records.resize(HostVariant::count, nullptr);
            records[v] = &line;
        }
    }
    std::vector<LineChange> changes;
    for (const auto& [number, records] : lines) {
        // There is always one to find, because an entry of the map is made only when a record is
        // stored in it.
        const ScriptRunner::FoundLine* first = *std::ranges::find_if(records, [](auto* r) { return r != nullptr; });
        VariantSet checked = 0;
        VariantSet refused = 0;
        bool anyFailed = false;
        bool sameLine = true;
        // Each outcome with the variants that had it, in the order of the first of them.
        std::vector<std::pair<std::vector<std::string>, VariantSet>> outcomes;
        for (int v = 0; v < HostVariant::count; ++v) {
            const ScriptRunner::FoundLine* record = records[static_cast<std::size_t>(v)];
            if (record == nullptr) {
                continue;
            }
            checked |= VariantSet{1} << v;
            anyFailed = anyFailed || !record->held;
            sameLine = sameLine && record->ran == first->ran;
            // A failed line without bodies offers nothing to write, so it counts as a refusal and
            // not as an outcome.
            if (!record->held && record->found.bodies.empty()) {
                refused |= VariantSet{1} << v;
                continue;
            }
            const std::vector<std::string> result = outcome(*record);
            const auto same = std::ranges::find(outcomes, result, &std::pair<std::vector<std::string>, VariantSet>::first);
            if (same == outcomes.end()) {
                outcomes.emplace_back(result, VariantSet{1} << v);
            } else {
                same->second |= VariantSet{1} << v;
            }
        }
        if (!anyFailed) {
            continue;
        }
        LineChange change{.line = number, .ran = first->ran, .lines = {}, .refusal = {}, .note = {}};
        // The order of these cases matters: an edited line makes every result doubtful, and a
        // refusal under even one variant stops the rewrite for all of them.
        if (!sameLine) {
            change.refusal = "the line was not the same under every variant (the script was edited during the run)";
        } else if (refused != 0) {
            // The lowest set bit is the first variant that refused: 0b0110 gives 1. Only that
            // variant's reason is quoted, though the set named covers them all.
            const int v = std::countr_zero(refused);
            change.refusal = "under " + variantsText(refused, checked) + ": " +
                             records[static_cast<std::size_t>(v)]->found.refusal;
        } else if (outcomes.size() == 1) {
            // With a single outcome the line keeps the `when` it already had.
            for (const std::string& body : outcomes.front().first) {
                change.lines.push_back(withWhen(body, joined(first->when)));
            }
        } else {
            // With variants 0 and 1 in one outcome and 2 and 3 in another, the sets are 0b0011 and
            // 0b1100, and each body gets the rule of its own set.
            for (const auto& [bodies, set] : outcomes) {
                const std::string rule = whenRuleFor(set);
                if (rule.empty()) {
                    // Drops the lines already added for earlier outcomes, so that a refused change
                    // does not carry half a rewrite.
                    change.lines.clear();
                    change.refusal = "no rule of the host's choices selects the variants of one outcome";
                    break;
                }
                for (const std::string& body : bodies) {
                    change.lines.push_back(withWhen(body, rule));
                }
            }
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

// Starts from the changes of the one run and narrows those where the default host came to
// something else.
std::vector<LineChange> changesOfOneVariant(const RunFound& underVariant, const RunFound& underDefault,
                                            const HostVariant& variant)
{
    const int index = variantIndex(variant);
    std::vector<LineChange> changes = changesOfOneRun(underVariant.lines);
    if (index == 0) {
        return changes;
    }
    // The variants that make every choice this one makes apart from the default host.
    VariantSet making = 0;
    // Each set bit of index is a choice that differs from the default. For index 5 (0b0101) among
    // 16 variants, v = 5, 7, 13 and 15 pass, so making becomes 0xA0A0.
    for (int v = 0; v < HostVariant::count; ++v) {
        if ((v & index) == index) {
            making |= VariantSet{1} << v;
        }
    }
    for (LineChange& change : changes) {
        // found is dereferenced below without a check, which relies on changesOfOneRun numbering
        // its changes by the lines of underVariant; plain may be missing and is checked.
        const auto found = std::ranges::find(underVariant.lines, change.line, &ScriptRunner::FoundLine::line);
        const auto plain = std::ranges::find(underDefault.lines, change.line, &ScriptRunner::FoundLine::line);
        const VariantSet checked = selectedBy(found->when);
        if (change.lines.empty() || (checked & 1) == 0) {
            continue; // refused already, or a line the default host never checks
        }
        if (plain == underDefault.lines.end() || plain->ran != found->ran) {
            // Edited between the two runs: what the default host makes of this line is not known.
            change.lines.clear();
            change.refusal = "the default host's run did not check this line as it ran under " + variant.text() +
                             " (the script was edited during the run)";
            continue;
        }
        if (outcome(*plain) == found->found.bodies) {
            continue; // the default host agrees
        }
        // Splits the checked variants in two without overlap. With index 5 and all 16 checked,
        // here covers 0xA0A0 and rest covers 0x5F5F, the default host's bit among them.
        const std::string here = whenRuleFor(checked & making);
        const std::string rest = whenRuleFor(checked & ~making);
        if (here.empty() || rest.empty()) {
            change.lines.clear();
            change.refusal = "no rule of the host's choices selects " + variant.text() + "'s outcome";
            continue;
        }
        change.lines.clear();
        for (const std::string& body : found->found.bodies) {
            change.lines.push_back(withWhen(body, here));
        }
        // The rest includes variants that neither run tried; they keep the line as written, even
        // if the default host failed it too.
        change.lines.push_back(withWhen(found->written, rest));
        change.note = "(the default host's result differs: this run's result is taken where " + here +
                      ", the line as it was is kept where " + rest + ")";
    }
    return changes;
}

// Takes options by value, so the changes made below stay out of the caller's session.
std::optional<RunFound> runUnderDefaultHost(SessionOptions options, const std::string& scriptPath,
                                            const std::string& text)
{
    options.host.variant = HostVariant{};
    // Its settings are saved as the run saves them (a `restart` reads back
    // what the script set), into a copy of its own: the run's file is not touched.
    std::unique_ptr<ConfigCopy> settings;
    // Declared outside the block so that the copy outlives the runner, which works on its path.
    if (!options.configPath.empty()) {
        std::string problem;
        settings = ConfigCopy::make(options.configPath, problem);
        if (!settings) {
            return std::nullopt;
        }
        options.configPath = settings->path().string();
    }
    options.notes = false;
    options.interactive = false;
    // Keeps this extra run from appending its line numbers to the progress file of the real one.
    options.progressPath.clear();
    // Must be declared before the runner, which writes both of its streams here until it is
    // destroyed.
    NoOutput discard;
    std::ostream nowhere(&discard);
    ScriptRunner runner(options, nowhere, nowhere);
    std::istringstream script(text);
    if (!runner.start()) {
        return std::nullopt;
    }
    runner.run(script, scriptPath, scriptPath);
    runner.finish();
    // Results are collected only after finish, and the digest is taken from the same text that was
    // run.
    return RunFound{.lines = runner.foundLines(), .sourced = runner.sourcedFailures(), .script = scriptDigest(text)};
}

} // namespace devhost
