#pragma once

// The game functions the module hooks.
inline constexpr const char* ballExplodeEvent = "Function TAGame.Ball_TA.Explode";
inline constexpr const char* carInputEvent = "Function TAGame.Car_TA.SetVehicleInput";
