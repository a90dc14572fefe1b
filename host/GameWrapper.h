#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "ActorWrapper.h"
#include "sdk_export.h"

// The host's game access and event hooks, one per loaded plug-in.
class SDK_API GameWrapper {
public:
    // The event name is lent for the call: handing over a copy would cost a
    // heap allocation on every event.
    using EventCallback = std::function<void(const std::string& eventName)>;
    using CallerCallback = std::function<void(std::uintptr_t caller, void* params, const std::string& eventName)>;

    explicit GameWrapper(std::uintptr_t hostSide);
    ~GameWrapper();
    GameWrapper(const GameWrapper&) = delete;
    GameWrapper& operator=(const GameWrapper&) = delete;

    bool IsInOnlineGame();
    bool IsInGame();
    ServerWrapper GetGameEventAsServer();

    void HookEvent(std::string eventName, EventCallback callback);
    // Runs the callback after each run of the game function, with its caller
    // given as a handle of type T.
    template <typename T>
    void
    HookEventWithCallerPost(std::string eventName,
                            std::function<void(T caller, void* params, const std::string& eventName)> callback)
    {
        HookEventWithCallerAddressPost(
            std::move(eventName),
            [callback = std::move(callback)](std::uintptr_t caller, void* params, const std::string& name) {
                callback(T(caller), params, name);
            });
    }
    void UnhookEventPost(std::string eventName);

private:
    void HookEventWithCallerAddressPost(std::string eventName, CallerCallback callback);

    std::uintptr_t hostSide_;
};
