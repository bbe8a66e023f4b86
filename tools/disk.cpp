// melovra disk: a music disk of your own — up to six tunes and four
// pictures in a copy of the program and of its web page, made from the
// installed files alone.
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "data/file_name_table.h"
#include "files/file_error.h"
#include "files/input_kinds.h"
#include "files/output_folder.h"
#include "pictures/picture_convert.h"
#include "pictures/title_legend.h"
#include "platform/ascii_case.h"
#include "platform/printable.h"
#include "render/any_tune.h"
#include "render/disk_image.h"
#include "render/picture_block_writer.h"

namespace melovra::tools {

namespace {

namespace fs = std::filesystem;
using platform::printable;
using platform::printable_utf8;
using platform::upper_case;

// This one name serves three times: to find the installed program, to find the copy of it inside
// the web page, and to name the file written.
constexpr std::string_view program_name = "MELOVRA!.EXE";
constexpr std::string_view page_program = "melovra-core.wasm";
constexpr std::array<std::string_view, picture_count> picture_keys = {"title", "F7", "F8", "F10"};

struct Options {
    // An empty program or page means the installed one. The three lists keep their KEY=VALUE words
    // as typed; repeats are only found in put_once.
    std::string out, program, page;
    std::vector<std::string> tunes, pictures, captions;
    bool legend = false;
};

// What the options name, checked for their form.
struct Request {
    std::array<std::optional<fs::path>, tune_slots> tunes;
    std::array<std::optional<fs::path>, picture_count> pictures;
    // Slot 0 stays empty, since request_of turns down a caption for the title.
    std::array<std::optional<std::string>, picture_count> captions;  // F7, F8, F10
};

[[noreturn]] void usage_error(const std::string& message) { throw CLI::ValidationError(message); }

// KEY=VALUE of one option, the key one of `keys` in any case; its index.
std::pair<size_t, std::string> keyed(std::string_view option, const std::string& word,
                                     std::span<const std::string_view> keys) {
    // The split is at the first '=', so a value may hold more of them: "F7=a=b" gives the key F7
    // and the value "a=b".
    const auto equals = word.find('=');
    const std::string key = word.substr(0, equals);
    const auto known =
        std::find_if(keys.begin(), keys.end(), [&](std::string_view k) { return upper_case(k) == upper_case(key); });
    std::string names;
    for (const auto k : keys) names += (names.empty() ? "" : ", ") + std::string(k);
    // This test comes first because a word without '=' is taken whole as the key. "F1" alone would
    // pass the key tests, and since npos + 1 wraps to 0, the return below would hand back "F1" as
    // its own value.
    if (equals == std::string::npos || equals + 1 == word.size())
        usage_error(fmt::format("{} {}: give KEY=VALUE, KEY one of {}", option, printable_utf8(word), names));
    if (key.empty())
        usage_error(fmt::format("{} {}: no key before '='; the keys are {}", option, printable_utf8(word), names));
    if (known == keys.end())
        usage_error(
            fmt::format("{} {}: no key {}; the keys are {}", option, printable_utf8(word), printable_utf8(key), names));
    return {static_cast<size_t>(known - keys.begin()), word.substr(equals + 1)};
}

// The index found in `keys` is used directly on `slots`, so `keys` must not be longer than
// `slots`, and both must be in the same order.
template <typename T, size_t N>
void put_once(std::array<std::optional<T>, N>& slots, std::string_view option, std::span<const std::string_view> keys,
              const std::string& word) {
    const auto [index, value] = keyed(option, word, keys);
    // Keys match in any case, so "f1=a" followed by "F1=b" is a repeat too. It is refused rather
    // than letting the later one win.
    if (slots[index]) usage_error(fmt::format("{} {} given twice", option, keys[index]));
    slots[index] = T(value);
}

// Only the words themselves and how the options fit together are judged here; no file is opened.
// legend_of relies on the last check.
Request request_of(const Options& o) {
    Request r;
    // legend_keys goes on with the picture keys after the tunes, so only its first part is offered
    // to --tune.
    const std::span<const std::string_view> tune_keys(legend_keys.data(), tune_slots);
    for (const auto& w : o.tunes) put_once(r.tunes, "--tune", tune_keys, w);
    for (const auto& w : o.pictures) put_once(r.pictures, "--picture", picture_keys, w);
    for (const auto& w : o.captions) {
        // "title" is a valid entry of picture_keys, so put_once would accept it; it has to be
        // caught before that call.
        if (upper_case(w.substr(0, w.find('='))) == "TITLE")
            usage_error("--caption: the title has no caption; captions are for F7, F8 and F10");
        put_once(r.captions, "--caption", picture_keys, w);
    }
    const bool captioned =
        std::any_of(r.captions.begin(), r.captions.end(), [](const auto& c) { return c.has_value(); });
    if (captioned && !o.legend) usage_error("--caption labels the key legend; add --legend");
    if (o.legend && !r.pictures[0])
        usage_error("--legend draws the key legend on your title picture; give it with --picture title=PNG");
    // Starts at 1 because the title has no line in the legend. Past this loop, a legend means that
    // F7, F8 and F10 each have a caption or a picture, and legend_of dereferences the picture on
    // the strength of it.
    for (size_t i = 1; o.legend && i < picture_count; ++i)
        if (!r.pictures[i] && !r.captions[i])
            usage_error(
                fmt::format("--legend: {} shows the shipped picture; name it with --caption {}=TEXT or give your own "
                            "with --picture",
                            picture_keys[i], picture_keys[i]));
    return r;
}

// ---- where the program and the page come from --------------------------------

// The installed layout first (bin/melovra beside lib/melovra/ and
// share/melovra/web/), then the build folder's (build/X/melovra beside
// build/X/MELOVRA!.EXE, and the page in build/web/).
struct Sources {
    fs::path program, page;
};

// Takes the first candidate that exists, so their order is their precedence. One that cannot be
// examined counts as absent and the search goes on.
fs::path first_existing(const std::vector<fs::path>& candidates, std::string_view what, std::string_view option) {
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::exists(c, ec)) return c;
    }
    std::string looked;
    for (const auto& c : candidates) looked += (looked.empty() ? "" : ", ") + c.lexically_normal().string();
    // An empty candidate list is how beside_tool says that the tool's own path is unknown.
    if (looked.empty())
        throw ToolError(fmt::format("cannot tell where this tool is installed; name the {} with {}", what, option));
    throw ToolError(fmt::format("no {} to make the disk from (looked for {}); name one with {}", what, looked, option));
}

Sources sources_of(const Options& o) {
    // Where this tool lies, never the working folder: a program planted
    // there must not become the disk.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Joins each candidate to the folder of the running executable. For /usr/bin/melovra the first
    // program candidate is /usr/bin/../lib/melovra/MELOVRA!.EXE, which an error message shows as
    // /usr/lib/melovra/MELOVRA!.EXE. When the link could not be read the list is emptied, because
    // joining to an empty path would leave names relative to the working folder.
    const auto beside_tool = [&](std::vector<fs::path> candidates) {
        if (ec || !self.is_absolute()) candidates.clear();
        for (auto& c : candidates) c = self.parent_path() / c;
        return candidates;
    };
    Sources s;
    // A path given by option is taken as it is, and the installed places are then not searched at
    // all.
    s.program = !o.program.empty()
                    ? fs::path(o.program)
                    : first_existing(beside_tool({fs::path("../lib/melovra") / program_name, program_name}), "program",
                                     "--program");
    s.page = !o.page.empty() ? fs::path(o.page)
                             : first_existing(beside_tool({"../share/melovra/web", "../web"}), "web page", "--page");
    return s;
}

std::optional<mode_t> mode_of(const fs::path& file) {
    std::error_code ec;
    const auto perms = fs::status(file, ec).permissions();
    if (ec) return std::nullopt;
    // The mask leaves the permission, set-id and sticky bits, without the file type.
    return static_cast<mode_t>(perms & fs::perms::mask);
}

// One file of the page held in memory. make_disk changes the bytes of two of them, the program and
// the wasm file, and passes the others on as read.
struct PageFile {
    std::string name;
    std::vector<uint8_t> bytes;
    std::optional<mode_t> mode;
};

// The page's files, all those at the top of its folder, in name order.
std::vector<PageFile> read_page(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw files::FileError(fmt::format("{}: not a folder holding the web page", folder.string()));
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) names.push_back(entry.path());
    if (ec) throw files::FileError(fmt::format("{}: cannot be read ({})", folder.string(), ec.message()));
    // A directory is listed in no particular order; sorting makes the order of reading and
    // writing, and so which bad file is reported first, the same on each run.
    std::sort(names.begin(), names.end());
    std::vector<PageFile> page;
    for (const auto& p : names)
        page.push_back({p.filename().string(), files::read_input(p, files::executable_input), mode_of(p)});
    // page_file dereferences its search result without a test, so both names must be known to be
    // present before the page is returned.
    for (const auto needed : {program_name, page_program})
        if (std::none_of(page.begin(), page.end(), [&](const PageFile& f) { return f.name == needed; }))
            throw ToolError(fmt::format("{}: the web page lacks {}", folder.string(), needed));
    return page;
}

// `name` must be in the page. The reference points into the vector and is lost if the vector grows
// or is reordered.
PageFile& page_file(std::vector<PageFile>& page, std::string_view name) {
    return *std::find_if(page.begin(), page.end(), [&](const PageFile& f) { return f.name == name; });
}

// What a failure of the disk work means for the file it concerns.
template <typename Work>
auto about(const fs::path& file, Work&& work) {
    try {
        // Hands back by value whatever the work returns, which may be nothing. Exceptions not
        // listed below, such as a FileError, pass through unchanged.
        return work();
    } catch (const ArchiveError& e) {
        throw ToolError(fmt::format("{}: {}", file.string(), e.what()));
    } catch (const PictureBlockError& e) {
        throw ToolError(fmt::format("{}: {}", file.string(), e.what()));
    } catch (const PictureFormatError& e) {
        throw ToolError(fmt::format("{}: {}", file.string(), e.what()));
    } catch (const PngError& e) {
        throw ToolError(e.what());  // it names the file
    }
}

// ---- the legend -----------------------------------------------------------

// As much of `text` as its column holds, cut with "..." where it is too wide.
std::string fitted(std::string text, size_t index) {
    // `index` is the line of the legend, counted from 0 with the tunes first. Characters come off
    // the end one by one, measured with the dots attached, so the dots are part of what fits. If
    // nothing is left, the dots alone are returned.
    const int room = legend_text_room(index);
    if (legend_text_width(text) <= room) return text;
    while (!text.empty() && legend_text_width(text + "...") > room) text.pop_back();
    return text + "...";
}

// A caption the user typed is refused when it does not fit, where titles and file names are
// shortened by fitted.
std::string caption_checked(const std::string& caption, size_t index) {
    const std::string where = fmt::format("--caption {}={}", picture_keys[index], printable_utf8(caption));
    if (printable(caption) != caption)
        throw ToolError(fmt::format("{}: the legend's font has printable ASCII only", where));
    const int width = legend_text_width(caption), room = legend_text_room(6 + index - 1);
    if (width > room)
        throw ToolError(fmt::format("{}: {} pixels wide; the legend has room for {}", where, width, room));
    return caption;
}

// The entries must come out in line order, the tunes, then F7, F8 and F10, then Esc, because room
// was measured for each text by its line number. `tunes` is the finished disk's list, so shipped
// tunes show their titles beside the user's own.
std::vector<LegendEntry> legend_of(const Request& r, std::span<const ArchiveFile> tunes) {
    std::vector<LegendEntry> entries;
    for (uint8_t slot = 0; slot < tune_slots; ++slot) {
        const ArchiveFile* tune = tune_for(tunes, slot);
        std::string title = tune ? tune_title(tune->bytes) : "";
        // With no tune in the slot, or one without a title, the line shows the file name the
        // program opens for that key, without its extension.
        if (title.empty()) title = fs::path(std::string(file_names[slot])).stem().string();
        entries.push_back({std::string(legend_keys[slot]), fitted(title, slot)});
    }
    for (size_t i = 1; i < picture_count; ++i) {
        // Dereferencing the picture is sound because request_of demands a picture wherever a
        // caption is missing. A caption wins when both are given.
        const std::string text = r.captions[i] ? caption_checked(*r.captions[i], i)
                                               : fitted(printable(r.pictures[i]->stem().string()), 6 + i - 1);
        entries.push_back({std::string(legend_keys[6 + i - 1]), text});
    }
    entries.push_back({"Esc", "Quit"});
    return entries;
}

// ---- making the disk --------------------------------------------------------

std::vector<uint8_t> record_of(const fs::path& png, const std::vector<LegendEntry>* legend) {
    // A null `legend` means the picture is converted as it is.
    return about(png, [&] {
        PngImage image = read_png(png);
        if (legend) {
            // with_legend gets the pixels without their dimensions, so another size has to be
            // stopped before the drawing.
            if (image.width != picture_layout::width || image.height != picture_layout::height)
                (void)picture_from_image(image);  // says why
            image = PngImage{image.width, image.height, with_legend(image.pixels, *legend), {}, {}};
        }
        const PictureRecord record = encode_rix(picture_from_image(image));
        return std::vector<uint8_t>(record.begin(), record.end());
    });
}

std::string shown(const std::optional<fs::path>& given, std::string_view kind = "") {
    if (!given) return "as shipped";
    return kind.empty() ? fmt::format("from {}", given->string()) : fmt::format("from {} ({})", given->string(), kind);
}

void make_disk(const Options& o) {
    const Request r = request_of(o);
    const Sources sources = sources_of(o);
    // Each path read is collected here, the page as its folder, and handed to refuse_holding
    // before the first write.
    std::vector<fs::path> inputs{sources.program, sources.page};

    // Everything read and checked first; nothing is written until all holds.
    ProgramFile program = about(sources.program, [&] {
        // The pictures are looked up only to have an unsuitable program fail here; the result is
        // dropped.
        ProgramFile p = split_program(files::read_input(sources.program, files::executable_input));
        (void)pictures_of(p.program);
        return p;
    });
    std::vector<PageFile> page = read_page(sources.page);
    // Both references point into `page`, so no file may be added to it or removed from here on.
    PageFile& page_exe = page_file(page, program_name);
    PageFile& page_wasm = page_file(page, page_program);
    // The page keeps its data in two places: the tunes go into its own copy of the program, split
    // here, and the pictures into the wasm file. The pictures inside that copy are left alone.
    ProgramFile drive = about(sources.page / program_name, [&] { return split_program(page_exe.bytes); });
    about(sources.page / page_program, [&] { return pictures_of(page_wasm.bytes); });

    DiskTunes tunes;
    std::array<std::string, tune_slots> kinds;
    for (uint8_t slot = 0; slot < tune_slots; ++slot) {
        if (!r.tunes[slot]) continue;
        inputs.push_back(*r.tunes[slot]);
        AnyTune tune = read_any_tune(*r.tunes[slot]);
        kinds[slot] = tune.kind;
        tunes[slot] = std::move(tune.bytes);
    }
    // The same tunes are merged into two separate file lists, since the disk's program and the
    // page's copy each bring their own.
    const std::vector<ArchiveFile> disk_files = with_tunes(program.files, tunes);
    const std::vector<ArchiveFile> page_files = with_tunes(drive.files, tunes);

    const std::vector<LegendEntry> legend = o.legend ? legend_of(r, disk_files) : std::vector<LegendEntry>{};
    DiskPictures pictures;
    for (size_t i = 0; i < picture_count; ++i) {
        if (!r.pictures[i]) continue;
        inputs.push_back(*r.pictures[i]);
        // Only slot 0, the title, is drawn with the legend.
        pictures[i] = record_of(*r.pictures[i], o.legend && i == 0 ? &legend : nullptr);
    }

    std::vector<uint8_t> disk = about(sources.program, [&] {
        // The pictures must be in place before the join, which builds the finished file from the
        // program as it then stands.
        replace_pictures(program.program, pictures);
        return join_program(program, disk_files);
    });
    page_exe.bytes = about(sources.page / program_name, [&] { return join_program(drive, page_files); });
    about(sources.page / page_program, [&] { replace_pictures(page_wasm.bytes, pictures); });

    files::OutputFolder folder(o.out);
    // The refusal comes before any write, and commit comes last, once all files have been written.
    folder.refuse_holding(inputs);
    folder.write(std::string(program_name), disk, mode_of(sources.program));
    for (const PageFile& f : page) folder.write(fs::path("web") / f.name, f.bytes, f.mode);
    folder.commit();

    // Printed only after the commit, so a failed run does not report a disk. The file count is
    // that of web/ alone.
    fmt::print("{}: {} ({} bytes) and web/ ({} files)\n", o.out, program_name, disk.size(), page.size());
    for (uint8_t slot = 0; slot < tune_slots; ++slot) {
        const ArchiveFile* tune = tune_for(disk_files, slot);
        // The title is read back from the merged list, so a key left alone shows its shipped tune.
        fmt::print("  {:<5} {:<13} \"{}\" {}\n", legend_keys[slot], file_names[slot],
                   tune ? tune_title(tune->bytes) : "", shown(r.tunes[slot], kinds[slot]));
    }
    for (size_t i = 0; i < picture_count; ++i)
        fmt::print("  {:<5} {}{}\n", picture_keys[i], shown(r.pictures[i]),
                   o.legend && i == 0 ? ", with the key legend" : "");
}

// The exit code goes unused because failures leave make_disk as exceptions.
void setup(CLI::App* cmd, int& /*exit_code*/) {
    cmd->footer(
        "Writes DIR/MELOVRA!.EXE, the disk, and DIR/web/, its web page (serve the folder and open\n"
        "index.html). A tune is a tune file (QSX), a 31-sample module (imported as `melovra import`\n"
        "does) or a score (compiled as `melovra compose` does), told by its content; F1..F6 are\n"
        "served under the six names the program opens. A picture is a 320x200 PNG, converted as\n"
        "`melovra picture` converts it. What is not named stays as on the shipped disk.\n"
        "--legend draws the title's key legend on your title picture: the tunes' titles for F1..F6,\n"
        "for F7, F8 and F10 the captions or else the pictures' file names.\n"
        "Everything is checked before anything is written; DIR appears whole or not at all, and an\n"
        "existing DIR is replaced only when it holds nothing but a disk's files.\n");
    // The parser fills these fields after setup has returned; the callback's copy of the pointer
    // keeps them alive until then.
    auto options = std::make_shared<Options>();
    cmd->add_option("-o,--output", options->out, "the folder to write")->type_name("DIR")->required();
    cmd->add_option("--tune", options->tunes, "the tune of a key, F1..F6 (tune file, module or score)")
        ->type_name("F1=FILE");
    cmd->add_option("--picture", options->pictures, "a picture: title, F7, F8 or F10 (a 320x200 PNG)")
        ->type_name("F7=PNG");
    cmd->add_flag("--legend", options->legend, "draw the key legend on the title picture");
    cmd->add_option("--caption", options->captions, "the legend's text for F7, F8 or F10")->type_name("F7=TEXT");
    cmd->add_option("--program", options->program, "the program to start from (default: the installed MELOVRA!.EXE)")
        ->type_name("EXE");
    cmd->add_option("--page", options->page, "the web page to start from (default: the installed page's folder)")
        ->type_name("DIR");
    cmd->callback([options] { make_disk(*options); });
}

// Initialising this constant is what registers the command.
const bool registered =
    register_command("disk", "Make a disk of your own tunes and pictures: the program and its web page", &setup);

}  // namespace

}  // namespace melovra::tools
