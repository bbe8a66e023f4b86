// melovra picture: a 320x200 PNG to a RIX3 picture record and back.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "argument_rules.h"
#include "command.h"
#include "files/named_output.h"
#include "pictures/picture_convert.h"
#include "pictures/stand_in.h"
#include "platform/ascii_case.h"

namespace melovra::tools {

namespace {

namespace fs = std::filesystem;

// What files holds depends on stand_in: IN and OUT without it, OUT alone with it. run() checks the
// count.
struct Options {
    std::vector<std::string> files;
    // Optional because 0 is a valid scene, so no number could mean "not given".
    std::optional<int> stand_in;
};

constexpr std::array<uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<uint8_t, 4> rix_signature = {'R', 'I', 'X', '3'};

template <size_t N>
bool starts_with(const std::vector<uint8_t>& bytes, const std::array<uint8_t, N>& prefix) {
    // The size test must come first: a 3-byte file would otherwise be read past its end when
    // compared with the 4-byte signature.
    return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// OUT "-" is standard output, as the other commands' -o -.
void write_picture(const std::string& out, const IndexedPicture& picture) {
    // Only the name decides here, as a generated scene has no input whose kind could; "-" has no
    // extension, so standard output gets a RIX3 record.
    if (platform::has_extension(out, ".png"))
        files::write_named_output(out, picture_png(picture));
    else
        files::write_named_output(out, encode_rix(picture));
}

// The first bytes of IN choose the direction, whatever its name. OUT's name is only checked for
// contradicting the result: PNG input accepts out.dat but refuses out.png.
void convert(const fs::path& in, const std::string& out) {
    // Done before anything is read or written, so an OUT that names IN is refused while IN is
    // still whole.
    files::refuse_overwriting_named(out, {in});
    // A PNG's limit, far above the record's 64,778 bytes, serves for both.
    const std::vector<uint8_t> bytes = files::read_input(in, png_input);
    try {
        if (starts_with(bytes, png_signature)) {
            if (platform::has_extension(out, ".png"))
                throw ToolError(fmt::format("{} is a PNG; the RIX3 output must not be named .png", in.string()));
            // The conversion is an argument, so it finishes before the write is called: a picture
            // that fails to convert throws with OUT not yet opened. The RIX3 branch relies on the
            // same order.
            files::write_named_output(out, encode_rix(picture_from_png(bytes, in.string())));
        } else if (starts_with(bytes, rix_signature)) {
            if (platform::has_extension(out, ".rix"))
                throw ToolError(
                    fmt::format("{} is a RIX3 picture; the PNG output must not be named .rix", in.string()));
            files::write_named_output(out, picture_png(decode_rix(bytes)));
        } else {
            throw ToolError(fmt::format("{} is neither a PNG file nor a RIX3 picture", in.string()));
        }
    } catch (const PictureFormatError& e) {
        throw ToolError(fmt::format("{}: {}", in.string(), e.what()));
    }
}

// The parser accepts one or two files in either mode, so the exact count is checked here;
// UsageError makes main return 2, where a failed conversion gives 1.
void run(const Options& o) {
    if (o.stand_in) {
        if (o.files.size() != 1) throw UsageError("--stand-in takes one file: OUT");
        // The option's range check has already run during parsing, so the cast to a byte loses
        // nothing.
        PngImage image{picture_layout::width, picture_layout::height, stand_in_scene(static_cast<uint8_t>(*o.stand_in)), {}, {}};
        write_picture(o.files[0], picture_from_image(image));
        return;
    }
    if (o.files.size() != 2) throw UsageError("picture takes two files: IN OUT");
    convert(o.files[0], o.files[1]);
}

void setup(CLI::App* cmd, int& /*exit_code*/) {
    cmd->footer(
        "IN.png OUT.rix: the PNG (paletted or true colour) becomes a picture of at most 255\n"
        "colours with 6-bit DAC values; palette entry 0xE5, the border and cover colour, stays\n"
        "black and unused. A paletted PNG that leaves index 0xE5 unused keeps its palette order;\n"
        "other images are quantised (median cut refined by k-means), exactly when they hold at\n"
        "most 255 distinct 6-bit colours.\n"
        "IN.rix OUT.png: the record becomes an 8-bit paletted PNG of its 256 colours.\n"
        "The direction follows IN's contents.\n");
    // The options are bound to these fields and filled in after setup has returned; the callback's
    // copy of the pointer keeps them alive until then.
    auto options = std::make_shared<Options>();
    cmd->add_option("FILES", options->files,
                    "IN OUT, each a PNG or a RIX3 record (only OUT with --stand-in); OUT - is standard output")
        ->type_name("PNG|RIX")
        ->required()
        ->expected(1, 2);
    cmd->add_option("--stand-in", options->stand_in,
                    "write generated scene N instead of converting (0 sunset, 1 hills, 2 plasma, 3 night); OUT "
                    "named .png gives a PNG, anything else a RIX3 record")
        ->check(in_range(0, stand_in_scenes - 1));
    // Runs inside app.parse, so what run() throws reaches main's handlers; failures travel that
    // way, which is why exit_code goes unused.
    cmd->callback([options] { run(*options); });
}

const bool registered = register_command(
    "picture", "Convert a 320x200 PNG to a RIX3 picture record, or a record to PNG", &setup);

}  // namespace

}  // namespace melovra::tools
