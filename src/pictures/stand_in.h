#pragma once
// Generated true-colour scenes of 320×200: smooth gradients, soft shapes and
// a little grain, with many more than 256 colours, as a photograph has. They
// stand in for the four pictures until the real ones exist, and serve the
// tests as photo-like input.
#include <cstdint>
#include <vector>

#include "pictures/colour.h"

namespace melovra {

inline constexpr uint8_t stand_in_scenes = 4;

// Scene 0 a sunset over the sea, 1 hills under a blue sky, 2 a colour
// plasma, 3 a moonlit night; other numbers wrap round. Rows top first.
std::vector<Rgb> stand_in_scene(uint8_t scene);

}  // namespace melovra
