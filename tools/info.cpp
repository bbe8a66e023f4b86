// melovra info: what a tune file holds, read in place after the program's own
// loader has put it into a machine, as the player reads it.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "command.h"
#include "music/effects.h"
#include "music/tune_check.h"
#include "music/tune_format.h"
#include "output/sound_system.h"
#include "platform/printable.h"
#include "render/tune_drive.h"
#include "shell/start_up.h"

namespace melovra::tools {

namespace {

using namespace tune_layout;


// Only called on a file the checker found readable: the order list is
// terminated and every named pattern and sample lies inside the image.
class Summary {
public:
    // The orders must be collected before scan_cells, which reads them to know which patterns to
    // visit.
    Summary(const platform::Memory& memory, std::string length)
        : tune_(memory, arena_base), length_(std::move(length)) {
        channels_ = tune_.channel_count();
        // Ends at the end mark or at the list's capacity, whichever comes first.
        for (uint32_t i = 0; i < order_list_capacity && tune_.order(i) != order_end; ++i) orders_.push_back(tune_.order(i));
        scan_cells();
    }

    void print() const {
        fmt::print("title     {}\n", platform::printable(tune_.text_line(0)));
        fmt::print("length    {}\n", length_);
        fmt::print("channels  {}\n", channels_);
        fmt::print("orders    {}:", orders_.size());
        for (const uint8_t o : orders_) fmt::print(" {}", o);
        // The highest pattern number plus one, not the number of different patterns: orders 0 3 3
        // give 4.
        fmt::print("\npatterns  {}\n", *std::max_element(orders_.begin(), orders_.end()) + 1);
        print_samples();
        std::string used;
        // Walking effect_letters rather than the set prints the effects in that table's order.
        // Each letter brings its own leading space, as " none" does.
        for (const char letter : effect_letters) if (effects_.contains(static_cast<uint8_t>(letter))) (used += ' ') += letter;
        fmt::print("effects  {}\n", used.empty() ? " none" : used);
    }

private:
    void scan_cells() {
        const uint16_t rsize = row_size(channels_), psize = pattern_size(channels_);
        // The set visits each pattern once however often it is played: orders 0 1 0 2 scan 0, 1
        // and 2. A pattern absent from the order list is not scanned, so its samples and effects
        // do not count as used.
        for (const uint8_t p : std::set<uint8_t>(orders_.begin(), orders_.end())) {
            for (uint16_t row = 0; row < rows_per_pattern; ++row) {
                for (uint16_t ch = 0; ch < channels_; ++ch) {
                    const Cell cell = tune_.cell(p, row, ch, rsize, psize);
                    // Sample 0 in a cell names no sample; slots are numbered from 1.
                    if (cell.sample != 0) samples_named_.insert(cell.sample);
                    if (effect_letters.find(static_cast<char>(cell.effect)) != std::string_view::npos) effects_.insert(cell.effect);
                }
            }
        }
    }

    // A slot is used when it holds sample data or a cell names it.
    void print_samples() const {
        std::vector<uint8_t> used;
        for (uint8_t n = 1; n <= sample_slots; ++n) {
            const SampleRecord s = tune_.sample(n);
            if (s.start != s.end || samples_named_.contains(n)) used.push_back(n);
        }
        fmt::print("samples   {} used\n", used.size());
        if (used.empty()) return;
        fmt::print("  {:>2}  {:<31}  {:>8}  {:<17}  {:>6}  {:>8}\n", "#", "name", "length", "loop", "volume", "finetune");
        for (const uint8_t n : used) {
            const SampleRecord s = tune_.sample(n);
            // The subtraction is unsigned, so an end before the start would wrap to a huge length;
            // it is shown as 0 instead. Such a slot is still listed, because its start and end
            // differ.
            const uint32_t length = s.end >= s.start ? s.end - s.start : 0;
            // Loop points are shown relative to the sample's start: a start of 5000 with a loop
            // from 5200 to 5600 prints 200..600. The 64-bit arithmetic lets a loop point lying
            // before the start show as negative.
            const std::string loop = s.loops() ? fmt::format("{}..{}", int64_t{s.loop_start} - s.start, int64_t{s.loop_end} - s.start) : "none";
            fmt::print("  {:>2}  {:<31}  {:>8}  {:<17}  {:>6}  {:>8}\n", n, platform::printable(tune_.text_line(n)),
                       length, loop, s.volume, s.finetune);
        }
    }

    TuneView tune_;
    std::string length_;
    uint16_t channels_ = 0;
    std::vector<uint8_t> orders_;
    std::set<uint8_t> samples_named_;
    std::set<uint8_t> effects_;
};

// One pass of the order list on the Pro, found by the walk that render's
// progress line and play's status line take (the sequencer alone, nothing
// mixed), on a machine of its own.
std::string pass_length(const TuneDrive& drive) {
    LoadedTune loaded(drive);
    const uint16_t rate = output_rate_of(card_model("pro"));
    const StopRule one_pass{.loops = 1, .longest_seconds = longest_seconds};
    const uint64_t frames = stream_length(loaded.sound, rate, one_pass);
    // Reaching the frame limit means that the walk was cut off before the order list wrapped, so
    // there is no length to show.
    if (frames >= one_pass.frame_limit(rate)) return "over an hour: the order list never wraps";
    // Whole seconds only, the fraction dropped: 125.9 seconds print as 2:05.
    const uint64_t seconds = frames / rate;
    return fmt::format("{}:{:02} (one pass of the order list)", seconds / 60, seconds % 60);
}

void run_info(const std::string& path, bool check, int& exit_code) {
    const TuneDrive drive = open_tune(path, true);
    const LoadedTune loaded(drive);
    const platform::Memory& memory = loaded.machine.memory;
    // The check runs on the bytes as they lie in the machine after loading, the same memory that
    // Summary reads.
    std::vector<uint8_t> image(loaded.sound.arena.tune_end);
    memory.read_block(arena_base, image);
    const auto problems = check_tune(image);
    // An unreadable tune ends the command with or without --check, and before Summary is built,
    // since Summary follows orders and patterns without checking them again.
    const auto fatal = std::find_if(problems.begin(), problems.end(), [](const TuneProblem& p) { return p.unreadable; });
    if (fatal != problems.end()) throw ToolError(fmt::format("{}: not a tune: {}", path, fatal->message));

    Summary(memory, pass_length(drive)).print();
    if (problems.empty()) {
        fmt::print("problems  none\n");
    } else if (!check) {
        fmt::print("problems  {} (--check lists them)\n", problems.size());
    } else {
        // Listing problems sets exit code 1, but the summary above has already been printed in
        // full.
        fmt::print("problems  {}\n", problems.size());
        for (const TuneProblem& p : problems) fmt::print("  {}\n", p.message);
        exit_code = 1;
    }
}

void setup(CLI::App* cmd, int& exit_code) {
    // The parser writes through these after setup has returned, so the callback shares their
    // ownership.
    auto path = std::make_shared<std::string>();
    auto check = std::make_shared<bool>(false);
    cmd->add_option("TUNE", *path, "the tune file (.QSX), or a module (known by its content, imported on the fly)")
        ->required();
    cmd->add_flag("--check", *check, "list every rule of the tune format the file breaks; exit 1 if there is any");
    cmd->callback([path, check, &exit_code] { run_info(*path, *check, exit_code); });
}

const bool registered = register_command(
    "info", "Show what a tune file holds: title, length, channels, orders, patterns, samples, effects", &setup);

}  // namespace

}  // namespace melovra::tools
