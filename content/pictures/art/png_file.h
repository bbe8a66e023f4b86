#pragma once
// Writes a picture as an 8-bit paletted PNG with all 256 entries, the index
// of every pixel and the palette order kept as the VGA will have them.
#include <string>

#include "quantize.h"

namespace art {

// Throws std::runtime_error naming the file when it cannot be written.
void write_png(const IndexedPicture& picture, const std::string& path);

}  // namespace art
