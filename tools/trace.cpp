// melovra trace: a tune's sequencer state tick by tick, for seeing why a row
// sounds as it does.
#include <fmt/core.h>

#include <cstdint>
#include <string>
#include <vector>

#include "argument_rules.h"
#include "command.h"
#include "music/tune_format.h"
#include "output/prime_sequencer.h"
#include "output/sound_system.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "render/tune_drive.h"
#include "shell/start_up.h"

namespace {

using namespace melovra;


struct TraceOptions {
    std::string tune;
    uint32_t ticks = 64;
    std::string card = "pro";
    uint16_t rate = 0;  // 0: the card's rate
};

// Prints the title line and the column names. Their order must stay that of the values in
// print_tick, which writes the rows beneath.
void print_header(const SoundSystem& sound, uint16_t rate) {
    const uint16_t channels = sound.arena.channel_count;
    fmt::print("# \"{}\": {} channels, {} frames per second\n",
               platform::printable(TuneView(sound.machine.memory, arena_base).text_line(0)), channels, rate);
    fmt::print(" tick ord pat row spd tmp cnt   fpt");
    for (uint16_t c = 0; c < channels; ++c) fmt::print(" | ch{:<2} per step vl nt", c);
    fmt::print("\n");
}

void print_tick(SoundSystem& sound, uint32_t tick) {
    const Sequencer& s = sound.sequencer;
    fmt::print("{:>5} {:>3} {:>3} {:>3} {:>3} {:>3} {:>3} {:>5}", tick, s.status_order_position, s.status_pattern, s.status_row, s.speed,
               s.tempo, s.tick_counter, s.frames_per_tick);
    for (uint16_t c = 0; c < sound.arena.channel_count; ++c) {
        const ChannelRecord ch = sound.sequencer.channel(c);
        // The no_note marker is tested first so that it is not printed as if it were an index;
        // "--" is two characters wide, like a padded index.
        const std::string note = ch.note_index() == no_note ? "--" : fmt::format("{:>2}", ch.note_index());
        fmt::print(" |  {:>5} {:04X} {:>2} {}", ch.period(), ch.step(), ch.volume(), note);
    }
    fmt::print("\n");
}

// Loads the tune, sets the output rate, primes the sequencer and then alternates between running a
// tick and printing it. The rate goes in before priming, the same order frames_of_loops uses.
void run_trace(const TraceOptions& options) {
    // The program's own loader, which refuses what it cannot play.
    LoadedTune loaded(options.tune);
    SoundSystem& sound = loaded.sound;

    // Zero can only mean that --rate was not given, as the option's range starts at 256.
    const uint16_t rate = options.rate != 0 ? options.rate : output_rate_of(tools::card_model(options.card));
    sound.driver.output_rate = rate;
    prime_sequencer(sound);
    print_header(sound, rate);
    for (uint32_t tick = 0; tick < options.ticks; ++tick) {
        // Priming has already brought the sequencer to the start tick, so tick 0 is printed
        // without running one. With --ticks 3, two ticks are run and three rows printed.
        if (tick > 0) run_unmixed_tick(sound);
        print_tick(sound, tick);
    }
}

void setup(CLI::App* cmd, int& /*exit_code*/) {
    // Shared ownership, because the options are filled in and the callback is run after setup has
    // returned; the callback's copy keeps them alive.
    auto options = std::make_shared<TraceOptions>();
    cmd->add_option("TUNE", options->tune, "tune file (.QSX), or a module (known by its content, imported on the fly)")
        ->required();
    cmd->add_option("--ticks", options->ticks, "ticks to print, the start tick first")
        ->capture_default_str()
        ->check(tools::in_range(1u, 10'000'000u));
    // The rates in the help text come from the same functions run_trace uses, so the two agree.
    // The pointer is kept for the exclusion on --rate below.
    auto* card = cmd->add_option("--card", options->card,
                                 fmt::format("card whose output rate to use: pro ({} Hz) or sb ({} Hz)",
                                             output_rate_of(tools::card_model("pro")), output_rate_of(tools::card_model("sb"))))
        ->capture_default_str()
        ->check(CLI::IsMember({"pro", "sb"}));
    // The upper bound is the largest value the uint16_t field can hold.
    cmd->add_option("--rate", options->rate, "output rate in frames per second, instead of the card's")
        ->check(tools::in_range(256, 65535))
        ->excludes(card);
    cmd->footer(
        "Each line is one tick: order position, pattern and row being played, speed, tempo, the tick counter\n"
        "(speed down to 1 within a row), frames per tick; then per channel the period, the step (8.8 fixed\n"
        "point, hex), the volume and the note index (-- for none). Tick 0 is the start tick, which follows\n"
        "the reading of row 0.\n\n"
        "Nothing is mixed: read positions do not advance, so samples never reach their end or loop, and each\n"
        "channel's boundary counts from the position its note (or a sample offset) set.");
    cmd->callback([options] { run_trace(*options); });
}

// Initialising this constant is what registers the command; its value is not read here.
const bool registered = tools::register_command(
    "trace", "Step a tune's sequencer tick by tick and print its state", &setup);

}  // namespace
