// Refers to every host SDK operation the module calls, so that the object
// compiled from it imports each one under the name Visual Studio gives it.
// tools/msvc-names compiles it for the MSVC target against host/ and the
// stand-in headers in std/; its test checks the list against the operations
// the Linux module file imports.
#include "host/ActorWrapper.h"
#include "host/CVarManagerWrapper.h"
#include "host/CVarWrapper.h"
#include "host/GameWrapper.h"

// Addresses of member functions, kept where the compiler cannot drop them.
template <class Member> void keep(Member member)
{
    static Member kept;
    kept = member;
}

void referToEverySdkCall()
{
    keep(&CVarManagerWrapper::registerCvar);
    keep(&CVarManagerWrapper::executeCommand);
    keep(&CVarManagerWrapper::log);
    keep(&CVarWrapper::addOnValueChanged);
    keep(&CVarWrapper::getBoolValue);
    keep(&CVarWrapper::getIntValue);
    keep(&CVarWrapper::getFloatValue);
    keep(&GameWrapper::IsInOnlineGame);
    keep(&GameWrapper::IsInGame);
    keep(&GameWrapper::GetGameEventAsServer);
    keep(&GameWrapper::HookEvent);
    // Defined in the header; it calls the host's HookEventWithCallerAddressPost.
    keep(&GameWrapper::HookEventWithCallerPost<CarWrapper>);
    keep(&GameWrapper::UnhookEventPost);
    keep(&ServerWrapper::GetBall);
    keep(&ActorWrapper::GetLocation);
    keep(&ActorWrapper::GetVelocity);
    keep(&ActorWrapper::SetVelocity);
}
