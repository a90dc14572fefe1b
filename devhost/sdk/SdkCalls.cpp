#include "SdkCalls.h"

namespace devhost {

const char* sdkCallName(SdkCall call)
{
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
