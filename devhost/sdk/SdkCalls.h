#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace devhost {

// Every SDK operation a plug-in can call, recorded in order so that tests can
// see exactly which host calls a callback made.
enum class SdkCall {
    registerCvar,
    getCvar,
    addOnValueChanged,
    getBoolValue,
    getIntValue,
    getFloatValue,
    executeCommand,
    log,
    HookEvent,
    HookEventWithCallerPost,
    UnhookEventPost,
    IsInOnlineGame,
    IsInGame,
    GetGameEventAsServer,
    GetBall,
    GetLocation,
    GetVelocity,
    SetVelocity,
};

const char* sdkCallName(SdkCall call);

// A fixed-size record: recording never allocates.
class CallRecord {
public:
    void add(SdkCall call)
    {
        if (count_ < calls_.size()) {
            calls_[count_] = call;
        }
        ++count_;
    }
    // The calls since the last reset, space-separated; "none" if there were none.
    std::string describe() const;
    // The same calls for reading, one a line: a run of one call repeated is
    // one line ("GetBall ×180"), a run of a repeated group is its calls
    // under a line saying how many times ("×180:"). At most `maxLines`
    // lines (0: no limit), then the count of the calls not shown.
    std::vector<std::string> folded(std::size_t maxLines) const;
    void reset() { count_ = 0; }

private:
    std::array<SdkCall, 4096> calls_{};
    std::size_t count_ = 0;
};

} // namespace devhost
