#pragma once

// A position or velocity in the game's length units; y runs along the field
// between the two goals (the orange net at positive y, the blue net at negative y).
struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
