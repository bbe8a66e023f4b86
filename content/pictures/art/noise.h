#pragma once
// Deterministic noise for the generators: the same seed draws the same
// picture on every machine (integer hashing, no random library).
#include <cstdint>

namespace art {

// 32-bit hash of a lattice point and a seed; well mixed in every bit.
uint32_t hash(int32_t x, int32_t y, uint32_t seed);

// The hash as a double in [0, 1).
double hash01(int32_t x, int32_t y, uint32_t seed);

// Gradient noise, smooth, roughly -1..1, features about one unit apart.
double noise(double x, double y, uint32_t seed);

// Fractal sum of `octaves` layers of noise, each twice as fine and `gain` as
// strong as the one before, turned a little so the lattice never shows.
double fbm(double x, double y, uint32_t seed, int octaves, double gain = 0.5);

// Ridged fractal noise, 0..1: sharp crests like mountain chains.
double ridged(double x, double y, uint32_t seed, int octaves);

}  // namespace art
