#pragma once
// From full colour to what the VGA shows: at most 255 palette entries of
// 6-bit red, green and blue (the DAC's range, 0..63) and one index a pixel.
#include <array>
#include <cstdint>
#include <vector>

#include "image.h"

namespace art {

// The program's cover colour: the border and the screen between two pictures.
// Its entry is black in every palette and no pixel may use it, so border and
// covered screen stay black whichever picture's palette is loaded.
constexpr uint8_t kCoverIndex = 0xE5;

struct IndexedPicture {
    std::array<std::array<uint8_t, 3>, 256> palette{};  // 6-bit values
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
};

// Chooses the palette for `image` (variance-splitting median cut refined by
// k-means, at most 255 colours, darkest first, entry 0xE5 black and unused)
// and maps the pixels to it with serpentine Floyd-Steinberg error diffusion,
// so gradients finer than the DAC's 64 steps still look smooth.
IndexedPicture quantize(const Image& image);

}  // namespace art
