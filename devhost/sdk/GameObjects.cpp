// The SDK's game object handles, over the development host's world.
#include "../../host/ActorWrapper.h"
#include "Host.h"
#include "NumberText.h"

using devhost::Actor;
using devhost::Match;
using devhost::SdkCall;

namespace {

// The handle carries the address of an Actor as an integer, the way GetBall makes it below; this
// turns it back.
Actor& actorAt(std::uintptr_t address)
{
    return *reinterpret_cast<Actor*>(address);
}

} // namespace

Vector ActorWrapper::GetLocation() const
{
    Actor& actor = actorAt(memoryAddress_);
    actor.host->calls().add(SdkCall::GetLocation);
    return actor.location;
}

Vector ActorWrapper::GetVelocity() const
{
    Actor& actor = actorAt(memoryAddress_);
    actor.host->calls().add(SdkCall::GetVelocity);
    return actor.velocity;
}

void ActorWrapper::SetVelocity(Vector velocity)
{
    Actor& actor = actorAt(memoryAddress_);
    devhost::Host& host = *actor.host;
    host.calls().add(SdkCall::SetVelocity);
    // The old velocity is copied before the write, because the host passes it on to its watchers.
    const Vector before = actor.velocity;
    actor.velocity = velocity;
    // Checked here although trace checks too, so that no numbers are turned into text when tracing
    // is off.
    if (host.options().trace) {
        host.trace({"[velocity] ", devhost::floatText(velocity.x), " ", devhost::floatText(velocity.y), " ",
                    devhost::floatText(velocity.z)});
    }
    host.velocityWritten(actor, before);
}

BallWrapper ServerWrapper::GetBall() const
{
    const Match& match = *reinterpret_cast<const Match*>(memoryAddress());
    devhost::Host& host = *match.host;
    host.calls().add(SdkCall::GetBall);
    devhost::World& world = host.world();
    // Without a ball the handle gets address 0. The call has been counted by then either way.
    return BallWrapper(world.ballPresent ? reinterpret_cast<std::uintptr_t>(&world.ball) : 0);
}
