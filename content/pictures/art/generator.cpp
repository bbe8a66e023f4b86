/*
 * Turns a draw callback into a command-line program: arguments checked, picture drawn, reduced to
 * a palette and written.
 */
#include "generator.h"

#include <cstdio>
#include <exception>

#include "png_file.h"
#include "quantize.h"

namespace art {

int run_generator(int argc, char** argv, int inputs, const Draw& draw) {
    const char* name = argc > 0 ? argv[0] : "generator";
    if (argc != 2 + inputs) {
        std::fprintf(stderr, "usage: %s OUT.png%s\n", name, inputs > 0 ? " INPUT..." : "");
        return 64;
    }
    try {
        // Writing starts only once drawing and quantizing have returned, so write_png never runs
        // if either throws.
        write_png(quantize(draw(std::vector<std::string>(argv + 2, argv + argc))), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return 0;
}

}  // namespace art
