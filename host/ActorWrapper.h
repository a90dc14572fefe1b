#pragma once

#include <cstdint>

#include "Vector.h"
#include "sdk_export.h"

// Handles to game objects: small values holding the address of a host-side
// object, copied freely. Address 0 is the empty handle.
class SDK_API ActorWrapper {
public:
    explicit ActorWrapper(std::uintptr_t memoryAddress) : memoryAddress_(memoryAddress) {}

    explicit operator bool() const { return memoryAddress_ != 0; }
    std::uintptr_t memoryAddress() const { return memoryAddress_; }

    Vector GetLocation() const;
    Vector GetVelocity() const;
    void SetVelocity(Vector velocity);

private:
    std::uintptr_t memoryAddress_;
};

class SDK_API BallWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
};

class SDK_API CarWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
};

// The running match as seen by the local game server.
class SDK_API ServerWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;

    BallWrapper GetBall() const;
};
