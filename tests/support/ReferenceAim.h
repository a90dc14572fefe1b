#pragma once

#include "../../devhost/sdk/ShotAim.h"

namespace reference {

// The aim as it was first written, kept to judge the faster one by: the
// lower path found by scanning elevations a quarter of a degree apart, each
// flown frame by frame, and the speed needed by halving between the shot's
// speed and the cap, every halving a full scan. Slow (an out-of-reach aim
// flies up to about a million frames) but simple enough to trust.
devhost::ShotAim aimShot(devhost::Goal net, float speed, float x, float height,
                         Vector from = devhost::arena::centreSpot);

} // namespace reference
