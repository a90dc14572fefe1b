#include "Expectations.h"

#include <algorithm>
#include <cmath>

#include "../sdk/NumberText.h"
#include "LogMatch.h"
#include "NearestName.h"
#include "WhenRule.h"

namespace devhost {

namespace {

const char* const usage = "usage: expect log \"TEXT\" [within TOLERANCE|(glob)|(re)] | logs N \"TEXT\" [...] | no-log | "
                          "NAME NUMBER | NAME \"VALUE\" | "
                          "NAME = \"VALUE\" | ball [at] X Y Z [moving] VX VY VZ | ball none | no ball | "
                          "goal orange|blue|none ... [when CHOICES]";

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// What the module logged, briefly.
std::string loggedText(const Host::Seen& seen)
{
    if (seen.logCount == 0) {
        return "it logged nothing";
    }
    std::string text =
        "it logged " + std::to_string(seen.logCount) + (seen.logCount == 1 ? " line: " : " lines: ");
    for (std::size_t i = 0; i < seen.firstLogged.size(); ++i) {
        text += (i == 0 ? "" : ", ") + quoted(seen.firstLogged[i]);
    }
    if (seen.firstLogged.size() < seen.logCount) {
        text += " and " + std::to_string(seen.logCount - seen.firstLogged.size()) + " more";
    }
    return text;
}

std::string timesText(std::size_t times)
{
    return std::to_string(times) + (times == 1 ? " time" : " times");
}

// A log check's words read: `log TEXT`, `logs N TEXT` or `no-log`, the text
// perhaps followed by `within TOLERANCE`, `(glob)` or `(re)`.
struct LogCheck {
    bool none = false;                      // no-log
    std::optional<std::size_t> times;       // logs N
    std::optional<LogMatch> match;          // absent for no-log
};

std::optional<LogCheck> readLogCheck(const std::vector<std::string>& words, std::string& error)
{
    LogCheck check;
    if (words[0] == "no-log") {
        check.none = true;
        if (words.size() != 1) {
            error = usage;
        }
        return words.size() == 1 ? std::optional<LogCheck>(check) : std::nullopt;
    }
    std::size_t textAt = 1;
    if (words[0] == "logs") {
        const std::optional<long long> times = words.size() >= 3 ? parseInteger(words[1]) : std::nullopt;
        if (!times || *times < 0) {
            error = usage;
            return std::nullopt;
        }
        check.times = static_cast<std::size_t>(*times);
        textAt = 2;
    }
    if (words.size() <= textAt) {
        error = usage;
        return std::nullopt;
    }
    std::string problem;
    check.match = LogMatch::read(words[textAt], {words.begin() + static_cast<std::ptrdiff_t>(textAt) + 1, words.end()},
                                 problem);
    if (!check.match) {
        error = "expect " + words[0] + ": " + problem;
        return std::nullopt;
    }
    return check;
}

// How many lines logged since the last run of expectations the check's text matches.
std::size_t timesMatched(const Host::Seen& seen, const LogMatch& match)
{
    if (match.form() == LogMatch::Form::exact) {
        const auto found = seen.logCounts.find(match.text());
        return found == seen.logCounts.end() ? 0 : found->second;
    }
    std::size_t count = 0;
    for (const auto& [line, times] : seen.logCounts) {
        count += match.matches(line) ? times : 0;
    }
    return count;
}

std::string goalsText(const std::vector<Goal>& goals)
{
    if (goals.empty()) {
        return "none";
    }
    std::string text;
    for (Goal goal : goals) {
        text += std::string(text.empty() ? "" : " ") + (goal == Goal::orangeNet ? "orange" : "blue");
    }
    return text;
}

std::string ballText(const World& world)
{
    if (!world.ballPresent) {
        return "no ball";
    }
    const Vector& p = world.ball.location;
    const Vector& v = world.ball.velocity;
    return "ball at " + floatText(p.x) + " " + floatText(p.y) + " " + floatText(p.z) + " moving " +
           floatText(v.x) + " " + floatText(v.y) + " " + floatText(v.z);
}

ExpectOutcome badUsage(const std::string& message = usage)
{
    return ExpectOutcome{.usageError = true, .skipped = false, .failure = message};
}

// The usage, with the word a typo of `word` meant among `words`, if one is near.
ExpectOutcome usageNear(const std::string& word, const std::vector<std::string>& words)
{
    return badUsage(std::string(usage) + didYouMean(word, words));
}

ExpectOutcome failed(const std::string& expected, const std::string& happened)
{
    return ExpectOutcome{
        .usageError = false, .skipped = false, .failure = "expected " + expected + "; " + happened};
}

ExpectOutcome checkLog(const Host& host, const std::vector<std::string>& words)
{
    const Host::Seen& seen = host.seen();
    std::string problem;
    const std::optional<LogCheck> check = readLogCheck(words, problem);
    if (!check) {
        return badUsage(problem);
    }
    if (check->none) {
        return seen.logCount == 0 ? ExpectOutcome{} : failed("no log line", loggedText(seen));
    }
    const std::size_t count = timesMatched(seen, *check->match);
    if (!check->times) {
        return count > 0 ? ExpectOutcome{} : failed(check->match->described(), loggedText(seen));
    }
    if (count == *check->times) {
        return {};
    }
    return failed(check->match->described() + " " + timesText(*check->times),
                  "it was logged " + timesText(count) + "; " + loggedText(seen));
}

ExpectOutcome checkBall(const World& world, const std::vector<std::string>& words)
{
    if (words.size() == 2 && words[1] == "none") {
        return world.ballPresent ? failed("no ball", "there is a " + ballText(world)) : ExpectOutcome{};
    }
    if (words.size() == 2) {
        return usageNear(words[1], {"none"});
    }
    if (words.size() != 7) {
        return badUsage();
    }
    float expected[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const std::optional<float> number = parseFloat(words[i + 1]);
        if (!number || !std::isfinite(*number)) {
            return badUsage("expect ball: \"" + words[i + 1] + "\" is not a finite number");
        }
        expected[i] = *number;
    }
    const std::string wanted = "ball at " + words[1] + " " + words[2] + " " + words[3] + " moving " + words[4] +
                               " " + words[5] + " " + words[6] + " (each within " + floatText(ballTolerance) + ")";
    if (!world.ballPresent) {
        return failed(wanted, "there is no ball");
    }
    const Vector& p = world.ball.location;
    const Vector& v = world.ball.velocity;
    const float actual[6] = {p.x, p.y, p.z, v.x, v.y, v.z};
    for (std::size_t i = 0; i < 6; ++i) {
        // Written so that a not-a-number fails too.
        if (!(std::fabs(actual[i] - expected[i]) <= ballTolerance)) {
            return failed(wanted, "it is " + ballText(world));
        }
    }
    return {};
}

ExpectOutcome checkGoals(const Host& host, const std::vector<std::string>& words)
{
    std::vector<Goal> expected;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "orange") {
            expected.push_back(Goal::orangeNet);
        } else if (words[i] == "blue") {
            expected.push_back(Goal::blueNet);
        } else if (!(words[i] == "none" && words.size() == 2)) {
            return usageNear(words[i], {"orange", "blue", "none"});
        }
    }
    if (words.size() < 2) {
        return badUsage();
    }
    if (host.seen().goals == expected) {
        return {};
    }
    return failed("goals: " + goalsText(expected), "goals scored: " + goalsText(host.seen().goals));
}

// "hooks=add and hooks=replace" when the choices ask for both words of one
// choice; empty when some variant makes them all.
std::string contradiction(const VariantChoices& wanted)
{
    for (const VariantChoices::Choice& a : wanted.choices) {
        for (const VariantChoices::Choice& b : wanted.choices) {
            if (a.which == b.which && a.second && !b.second) {
                const VariantChoiceInfo& info = variantChoiceInfo()[static_cast<std::size_t>(a.which)];
                return std::string(info.key) + "=" + info.second + " and " + info.key + "=" + info.first;
            }
        }
    }
    return {};
}

// The host's own output lines, pasted after "expect", in the form the checks read:
// "ball at X Y Z moving VX VY VZ" and "no ball" as the ball command prints
// them, and "NAME = VALUE" as a setting's name prints it.
void readPastedForms(std::vector<ConsoleWord>& words)
{
    const auto bare = [&](std::size_t i, const char* text) { return !words[i].quoted && words[i].text == text; };
    if (words.size() == 9 && bare(0, "ball") && bare(1, "at") && bare(5, "moving")) {
        words.erase(words.begin() + 5);
        words.erase(words.begin() + 1);
    } else if (words.size() == 2 && bare(0, "no") && bare(1, "ball")) {
        words = {{"ball", false}, {"none", false}};
    } else if (words.size() == 3 && bare(1, "=") && std::ranges::count(expectationWords(), words[0].text) == 0) {
        words.erase(words.begin() + 1);
    }
}

// A setting's value against the expected one: as numbers when the expected
// value is an unquoted number ("220" holds for "220.000000"), else as text.
ExpectOutcome checkSetting(const Setting& setting, const ConsoleWord& expected)
{
    const std::optional<float> number = expected.quoted ? std::nullopt : parseFloat(expected.text);
    if (!number) {
        if (setting.value == expected.text) {
            return {};
        }
        return failed(setting.name + " = " + quoted(expected.text), "it holds " + quoted(setting.value));
    }
    const std::optional<float> actual = parseFloat(setting.value);
    // Two not-a-numbers are the same value here: "expect NAME nan" holds for "nan".
    if (actual && (*actual == *number || (std::isnan(*actual) && std::isnan(*number)))) {
        return {};
    }
    return failed(setting.name + " = " + expected.text + " (as a number)", "it holds " + quoted(setting.value));
}

// Checks the words of an expectation without its `when`.
ExpectOutcome checkWords(Host& host, std::vector<ConsoleWord> written)
{
    readPastedForms(written);
    std::vector<std::string> words;
    for (const ConsoleWord& word : written) {
        words.push_back(word.text);
    }
    if (words.empty()) {
        return badUsage();
    }
    const std::string& kind = words[0];
    if (kind == "log" || kind == "logs" || kind == "no-log") {
        return checkLog(host, words);
    }
    if (kind == "ball") {
        return checkBall(host.world(), words);
    }
    if (kind == "goal") {
        return checkGoals(host, words);
    }
    const Setting* setting = host.settings().find(kind);
    if (setting == nullptr) {
        std::vector<std::string> names = expectationWords();
        for (const auto& known : host.settings().all()) {
            names.push_back(known->name);
        }
        // With no name near, the usage says what may follow `expect`.
        const std::string hint = didYouMean(kind, names);
        return badUsage("expect: \"" + kind + "\" is no setting nor kind of expectation" +
                          (hint.empty() ? " (" + std::string(usage) + ")" : hint));
    }
    if (words.size() != 2) {
        return badUsage();
    }
    if (!written[1].quoted && !parseFloat(written[1].text)) {
        // A number no float holds (1e400) is said so, as a setting's value would be.
        std::string outOfRange;
        if (!readFloat(written[1].text, outOfRange) && !outOfRange.ends_with(" is not a number")) {
            return badUsage("expect: " + kind + ": " + outOfRange);
        }
        // Compared as text it would fail or hold by accident ("200km/h" is no number).
        return badUsage("expect: " + written[1].text + " is not a number; to compare the setting as text, quote it: " +
                          kind + " \"" + written[1].text + "\"");
    }
    return checkSetting(*setting, written[1]);
}

} // namespace

const std::vector<std::string>& expectationWords()
{
    static const std::vector<std::string> words = {"log", "logs", "no-log", "ball", "goal", "when"};
    return words;
}

const std::vector<std::string>& expectationForms()
{
    static const std::vector<std::string> forms = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"expect log \"TEXT\"", "the module logged the line TEXT at least once"},
            {"expect logs N \"TEXT\"", "it logged TEXT exactly N times"},
            {"expect log \"TEXT\" within TOLERANCE", "a line logged has TEXT's words, each number within TOLERANCE"},
            {"expect log \"PATTERN\" (glob)", "a line logged matches PATTERN whole: * any run, ? any character"},
            {"expect log \"PATTERN\" (re)", "a line logged matches the regular expression PATTERN whole"},
            {"expect logs N \"TEXT\" ...", "the same forms after logs N: exactly N lines logged match"},
            {"expect no-log", "it logged nothing"},
            {"expect NAME NUMBER", "the setting's text and NUMBER (no quotes) are the same float"},
            {"expect NAME \"VALUE\"", "the setting NAME holds exactly the text VALUE"},
            {"expect NAME = \"VALUE\"", "the same: the line NAME prints, pasted"},
            {"expect ball X Y Z VX VY VZ", "there is a ball, each number within 0.01 of the one given"},
            {"expect ball at X Y Z moving VX VY VZ", "the same: the line ball prints, pasted"},
            {"expect ball none", "there is no ball (also: expect no ball)"},
            {"expect goal orange|blue ...", "the goals scored were exactly these, in order"},
            {"expect goal none", "no goal was scored"},
            {"... when CHOICES", "checked only under the host variants that make all those choices"},
            {"... when A and B, A or B, not A", "the same for a rule of choices (and binds first), as --variant all says it"},
            {"... when not (A and B)", "a rule in brackets: any rule --variant all says, negated"},
        };
        std::vector<std::string> lines;
        for (const auto& [form, meaning] : rows) {
            std::string line = form;
            line.resize(std::max<std::size_t>(line.size() + 1, 38), ' ');
            lines.push_back(line + meaning);
        }
        lines.push_back("the log and goal checks look at the play since the previous run of expect lines");
        return lines;
    }();
    return forms;
}

ExpectOutcome checkExpectation(Host& host, std::vector<ConsoleWord> words)
{
    // A trailing "when CHOICES" limits the check to the variants making them.
    // The line is checked whole under every variant, so that a mistake in it
    // shows in every run, not only under the variants it selects.
    bool selected = true;
    const auto when = std::find_if(words.begin() + (words.empty() ? 0 : 1), words.end(),
                                   [](const ConsoleWord& word) { return !word.quoted && word.text == "when"; });
    if (when != words.end()) {
        std::vector<std::string> rule;
        for (auto word = when + 1; word != words.end(); ++word) {
            rule.push_back(word->text);
        }
        std::string problem;
        const std::optional<VariantSet> chosen = parseWhenRule(rule, problem);
        if (!chosen) {
            return badUsage("expect ... when: " + problem);
        }
        for (std::string word : rule) {
            // Said the older way for a word of choices that asks for both sides of one.
            std::erase_if(word, [](char c) { return c == '(' || c == ')'; });
            std::string unused;
            const auto choices = parseVariantChoices(word, unused);
            if (const std::string clash = choices ? contradiction(*choices) : ""; !clash.empty()) {
                return badUsage("expect ... when: " + clash + ": no host makes both, so it would never be checked");
            }
        }
        if (*chosen == 0) {
            return badUsage("expect ... when: no host variant makes it hold, so it would never be checked");
        }
        words.erase(when, words.end());
        selected = selects(*chosen, host.options().variant);
    }
    const ExpectOutcome outcome = checkWords(host, std::move(words));
    if (!selected && !outcome.usageError) {
        return ExpectOutcome{.skipped = true, .failure = {}};
    }
    return outcome;
}

std::string expectCommand(Host& host, const std::vector<ConsoleWord>& lineWords, ExpectChecked* checked)
{
    // The words with their quotes: a quoted value is compared as text.
    const ExpectOutcome outcome = checkExpectation(host, {lineWords.begin() + 1, lineWords.end()});
    if (checked != nullptr) {
        checked->checked = !outcome.usageError && !outcome.skipped;
        checked->held = checked->checked && outcome.failure.empty();
    }
    if (outcome.usageError || outcome.failure.empty()) {
        return outcome.failure;
    }
    return "expectation failed under " + host.options().variant.text() + ": " + outcome.failure;
}

} // namespace devhost

namespace devhost {

namespace {

// A text as a quoted word, if the line's reader can take it back.
std::optional<std::string> quotedWord(const std::string& text)
{
    if (text.find_first_of("\"\r\n") != std::string::npos) {
        return std::nullopt;
    }
    return quoted(text);
}

// Each distinct line logged with its count, for a line --accept leaves.
std::string distinctLoggedText(const Host::Seen& seen)
{
    if (seen.logCount == 0) {
        return "it logged nothing";
    }
    constexpr std::size_t named = 8;
    std::string text = "it logged";
    std::size_t shown = 0;
    for (const auto& [line, times] : seen.logCounts) {
        if (shown == named) {
            text += " and " + std::to_string(seen.logCounts.size() - named) + " other lines";
            break;
        }
        text += std::string(shown++ == 0 ? " " : ", ") + quoted(line) + " " + timesText(times);
    }
    return text;
}

// The lines logged as a no-log that failed is rewritten: each line with its count.
FoundExpectation foundNoLog(const Host::Seen& seen)
{
    FoundExpectation found;
    for (const auto& [line, times] : seen.logCounts) {
        const auto text = quotedWord(line);
        if (!text) {
            return {.bodies = {}, .refusal = "the line " + quoted(line) + " that was logged has a quote or a line break in it"};
        }
        found.bodies.push_back("logs " + std::to_string(times) + " " + *text);
    }
    return found;
}

// A log check that failed, as the run would have made it hold in the same
// form: a count becomes the count seen; a text that matched nothing becomes
// the one line logged that differs from it only in its numbers, if there is
// one. Never a count of 0 for a line that was expected to be logged.
FoundExpectation foundLog(const Host::Seen& seen, const std::vector<std::string>& words)
{
    std::string problem;
    const std::optional<LogCheck> check = readLogCheck(words, problem);
    if (!check) {
        return {.bodies = {}, .refusal = problem};
    }
    if (check->none) {
        return foundNoLog(seen);
    }
    const LogMatch& match = *check->match;
    const std::string suffix = match.suffix().empty() ? "" : " " + match.suffix();
    const std::string kind = check->times ? "logs " : "log ";
    const std::size_t count = timesMatched(seen, match);
    if (count > 0) {
        // Only `logs N` fails with a match: its count is what the run saw.
        const auto text = quotedWord(match.text());
        if (!text) {
            return {.bodies = {}, .refusal = "its text cannot be written back"};
        }
        return {.bodies = {"logs " + std::to_string(count) + " " + *text + suffix}, .refusal = {}};
    }
    const std::string logged = "; " + distinctLoggedText(seen);
    if (match.form() == LogMatch::Form::glob || match.form() == LogMatch::Form::re) {
        return {.bodies = {}, .refusal = "no line logged matches the pattern, and a pattern is not guessed" + logged};
    }
    std::vector<std::string> alike;
    for (const auto& [line, times] : seen.logCounts) {
        if (sameButNumbers(match.text(), line, HUGE_VAL)) {
            alike.push_back(line);
        }
    }
    if (alike.empty()) {
        return {.bodies = {},
                .refusal = "no line logged differs from " + quoted(match.text()) +
                           " only in its numbers (a line expected to be logged is never rewritten as absent)" + logged};
    }
    if (alike.size() > 1) {
        std::string lines;
        for (const std::string& line : alike) {
            lines += (lines.empty() ? "" : ", ") + quoted(line);
        }
        return {.bodies = {},
                .refusal = std::to_string(alike.size()) + " lines logged differ from it only in their numbers (" + lines +
                           "): which one was meant is not guessed"};
    }
    const auto text = quotedWord(alike.front());
    if (!text) {
        return {.bodies = {}, .refusal = "the line logged has a quote or a line break in it"};
    }
    const std::string times = check->times ? std::to_string(seen.logCounts.find(alike.front())->second) + " " : "";
    return {.bodies = {kind + times + *text + suffix}, .refusal = {}};
}

// What the run found, in the form of the written words (without `when`).
FoundExpectation foundWords(Host& host, std::vector<ConsoleWord> written)
{
    const FoundExpectation cannot{.bodies = {}, .refusal = "what the run found cannot be written as an expect line"};
    readPastedForms(written);
    if (written.empty()) {
        return cannot;
    }
    const std::string& kind = written[0].text;
    const Host::Seen& seen = host.seen();
    if (kind == "log" || kind == "no-log" || kind == "logs") {
        std::vector<std::string> words;
        for (const ConsoleWord& word : written) {
            words.push_back(word.text);
        }
        return foundLog(seen, words);
    }
    const auto one = [&](std::optional<std::string> body) {
        return body ? FoundExpectation{.bodies = {*body}, .refusal = {}} : cannot;
    };
    if (kind == "ball") {
        const World& world = host.world();
        if (!world.ballPresent) {
            return one("ball none");
        }
        const Vector& p = world.ball.location;
        const Vector& v = world.ball.velocity;
        // `expect ball` takes finite numbers only.
        for (const float number : {p.x, p.y, p.z, v.x, v.y, v.z}) {
            if (!std::isfinite(number)) {
                return cannot;
            }
        }
        return one("ball " + floatText(p.x) + " " + floatText(p.y) + " " + floatText(p.z) + " " + floatText(v.x) +
                   " " + floatText(v.y) + " " + floatText(v.z));
    }
    if (kind == "goal") {
        return one("goal " + goalsText(seen.goals));
    }
    const Setting* setting = host.settings().find(kind);
    if (setting == nullptr || written.size() != 2) {
        return cannot;
    }
    if (written[1].quoted) {
        const auto value = quotedWord(setting->value);
        return one(value ? std::optional<std::string>(setting->name + " " + *value) : std::nullopt);
    }
    return one(parseFloat(setting->value) ? std::optional<std::string>(setting->name + " " + setting->value)
                                          : std::nullopt);
}

} // namespace

ExpectationParts splitWhen(const std::vector<ConsoleWord>& words)
{
    const auto when = std::find_if(words.begin() + (words.empty() ? 0 : 1), words.end(),
                                   [](const ConsoleWord& word) { return !word.quoted && word.text == "when"; });
    ExpectationParts parts{.body = {words.begin(), when}, .when = {}};
    for (auto word = when == words.end() ? when : when + 1; word != words.end(); ++word) {
        parts.when.push_back(word->text);
    }
    return parts;
}

FoundExpectation foundExpectation(Host& host, const std::vector<ConsoleWord>& body)
{
    FoundExpectation found = foundWords(host, body);
    // Only what holds on this very run is written: each line is checked again.
    for (const std::string& line : found.bodies) {
        std::string problem;
        const auto words = splitWords(line, problem);
        if (!words || !checkWords(host, *words).failure.empty()) {
            return {.bodies = {}, .refusal = "what the run found cannot be written as an expect line that holds"};
        }
    }
    return found;
}

} // namespace devhost
