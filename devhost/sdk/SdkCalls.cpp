/*
 * Names SDK calls and writes the record of them as text, on one line or folded into groups. The
 * record keeps calls only up to a fixed capacity while its count goes on, so both forms work on
 * the smaller of the two and report the remainder as a number. Folding walks the kept calls once,
 * at each position taking the repeated group that covers the most.
 */
#include "SdkCalls.h"

namespace devhost {

const char* sdkCallName(SdkCall call)
{
    // With no default case, a compiler can warn when an enumerator has no name here. The final "?"
    // answers for a value outside the enumeration.
    switch (call) {
    case SdkCall::registerCvar: return "registerCvar";
    case SdkCall::getCvar: return "getCvar";
    case SdkCall::addOnValueChanged: return "addOnValueChanged";
    case SdkCall::getBoolValue: return "getBoolValue";
    case SdkCall::getIntValue: return "getIntValue";
    case SdkCall::getFloatValue: return "getFloatValue";
    case SdkCall::executeCommand: return "executeCommand";
    case SdkCall::log: return "log";
    case SdkCall::HookEvent: return "HookEvent";
    case SdkCall::HookEventWithCallerPost: return "HookEventWithCallerPost";
    case SdkCall::UnhookEventPost: return "UnhookEventPost";
    case SdkCall::IsInOnlineGame: return "IsInOnlineGame";
    case SdkCall::IsInGame: return "IsInGame";
    case SdkCall::GetGameEventAsServer: return "GetGameEventAsServer";
    case SdkCall::GetBall: return "GetBall";
    case SdkCall::GetLocation: return "GetLocation";
    case SdkCall::GetVelocity: return "GetVelocity";
    case SdkCall::SetVelocity: return "SetVelocity";
    }
    return "?";
}

std::string CallRecord::describe() const
{
    if (count_ == 0) {
        return "none";
    }
    std::string text;
    // count_ can pass the capacity, so it must not be used alone as an index bound.
    const std::size_t shown = count_ < calls_.size() ? count_ : calls_.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += sdkCallName(calls_[i]);
    }
    if (shown < count_) {
        text += " (and " + std::to_string(count_ - shown) + " more)";
    }
    return text;
}

} // namespace devhost

namespace devhost {

namespace {

// The longest group of calls folded as one: one frame of one car's input is
// under ten calls.
constexpr std::size_t longestGroup = 16;

} // namespace

// A limit of 0 means no limit. The closing line about the rest is not counted in the limit, so the
// result can hold maxLines + 1 lines.
std::vector<std::string> CallRecord::folded(std::size_t maxLines) const
{
    const std::size_t kept = count_ < calls_.size() ? count_ : calls_.size();
    const auto same = [&](std::size_t a, std::size_t b, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            if (calls_[a + i] != calls_[b + i]) {
                return false;
            }
        }
        return true;
    };
    std::vector<std::string> lines;
    std::size_t at = 0;
    const auto full = [&] { return maxLines != 0 && lines.size() >= maxLines; };
    while (at < kept && !full()) {
        // The group that, repeated from here, covers the most calls; the shorter on a tie.
        std::size_t bestLength = 1;
        std::size_t bestTimes = 1;
        // The group must fit at least twice in what is left, or it cannot repeat. For A B A B A B,
        // length 1 covers one call and length 2 repeats three times and covers all six, giving a
        // "×3:" line followed by A and B.
        for (std::size_t length = 1; length <= longestGroup && at + 2 * length <= kept; ++length) {
            std::size_t times = 1;
            while (at + (times + 1) * length <= kept && same(at, at + times * length, length)) {
                ++times;
            }
            // Strictly greater keeps the shorter group: for A A A A, length 1 covers four calls
            // and so does length 2, so the result is one line, "A ×4".
            if (times > 1 && times * length > bestTimes * bestLength) {
                bestLength = length;
                bestTimes = times;
            }
        }
        // A group's lines come whole or not at all: one past the screenful is counted in the rest.
        const std::size_t groupLines = bestLength == 1 ? 1 : bestLength + 1;
        // With a limit of 5 and 3 lines written, a group of two calls needs 3 more and is left
        // out, so the list can end short of the limit.
        if (maxLines != 0 && lines.size() + groupLines > maxLines) {
            break;
        }
        if (bestLength == 1) {
            lines.push_back(std::string(sdkCallName(calls_[at])) +
                            (bestTimes > 1 ? " \u00d7" + std::to_string(bestTimes) : ""));
        } else {
            lines.push_back("\u00d7" + std::to_string(bestTimes) + ":");
            for (std::size_t i = 0; i < bestLength; ++i) {
                lines.push_back(std::string("  ") + sdkCallName(calls_[at + i]));
            }
        }
        // Moves past every repeat at once; bestLength and bestTimes are at least 1, so the loop
        // always advances.
        at += bestLength * bestTimes;
    }
    // at never passes the kept calls, which never exceed count_, so this cannot wrap below zero.
    // It takes in both kept calls not shown and calls that were not kept.
    const std::size_t rest = count_ - at;
    if (rest > 0) {
        const std::string limit = std::to_string(calls_.size());
        // The reason depends on what stopped the list: all kept calls were shown and the others
        // were not kept; the line limit came first and some calls were not kept either; or only
        // the line limit came first.
        const std::string why = at == kept             ? " (only the first " + limit + " are kept)"
                                : count_ > calls_.size() ? " (calls all shows the first " + limit + ", all that are kept)"
                                                         : " (calls all shows them)";
        lines.push_back("... and " + std::to_string(rest) + " more call" + (rest == 1 ? "" : "s") + why);
    }
    return lines;
}

} // namespace devhost
