#pragma once

class Pellorin;

// Registers the fourteen settings, in their fixed order, each with its
// value-changed handler.
void registerSettings(Pellorin& plugin);
