#pragma once
// The entry of every picture generator: `NAME OUT.png [INPUT]...`. The drawn
// image is given its palette and written as a paletted PNG that the
// `melovra picture` tool turns into the record the program shows.
#include <functional>
#include <string>
#include <vector>

#include "image.h"

namespace art {

using Draw = std::function<Image(const std::vector<std::string>& inputs)>;

// Runs `draw` with the input paths that follow the output path (exactly
// `inputs` of them) and writes the result. Errors are printed as
// "NAME: message" and give exit code 1; wrong arguments give 64.
int run_generator(int argc, char** argv, int inputs, const Draw& draw);

}  // namespace art
