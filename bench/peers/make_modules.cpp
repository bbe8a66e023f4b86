// Writes the three modules of the side-by-side benchmark (4, 8 and 32
// channels, 20 order positions of 64 rows at speed 6 / 125 BPM: 153.6 s each)
// and three more 4-channel ones of other lengths, each with another four of
// the eight parts (so another mix of effects), into the directory given as
// the only argument.
//
// Every channel sounds from the first row to the last: each pattern starts a
// note on every channel in row 0, and a sample without a loop is never played
// for longer than it lasts before the channel's next note (checked below), so
// the players mix the same number of voices all the time. The effects are the
// ones our player has too (arpeggio, vibrato, volume slide, set volume), so
// every player does the same work. The same build always writes the same bytes.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/mod_writer.h"
#include "music/pitch_tables.h"
#include "music/tune_format.h"

namespace {

using namespace melovra;

constexpr uint16_t rows = 64;
constexpr double seconds_per_row = 6 * 2.5 / 125;  // speed 6, tempo 125

// Linear congruential generator: the same numbers on every platform.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t below(uint32_t n) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % n;
    }
    double unit() { return below(1u << 16) / 65536.0; }  // 0 <= x < 1

private:
    uint32_t state_;
};

int8_t clamp8(double v) { return static_cast<int8_t>(std::lround(std::fmax(-127.0, std::fmin(127.0, v)))); }

// --- Instruments -----------------------------------------------------------

enum Instrument : uint8_t { bass = 1, pad, lead, organ, piano, pluck, kick, snare, hat };

ModSample named(const char* name, uint8_t volume) {
    ModSample s;
    s.name = name;
    s.volume = volume;
    return s;
}

using Wave = std::function<double(double phase)>;  // phase 0..1 -> -1..1

// `attack` bytes of the wave, then `loop` bytes that hold whole cycles and repeat.
ModSample looped(const char* name, const Wave& wave, size_t cycle, size_t attack, size_t loop, uint8_t volume) {
    ModSample s = named(name, volume);
    for (size_t i = 0; i < attack + loop; ++i) {
        const double swell = i < attack ? 0.6 + 0.4 * double(i) / double(attack) : 1.0;
        s.data.push_back(clamp8(110 * swell * wave(double(i % cycle) / double(cycle))));
    }
    s.loop_start_words = static_cast<uint16_t>(attack / 2);
    s.loop_length_words = static_cast<uint16_t>(loop / 2);
    return s;
}

// A tone or a noise that dies away over `length` bytes, without a loop.
ModSample decaying(const char* name, const std::function<double(size_t i)>& source, size_t length, double decay, uint8_t volume) {
    ModSample s = named(name, volume);
    for (size_t i = 0; i < length; ++i) s.data.push_back(clamp8(120 * std::exp(-decay * double(i) / double(length)) * source(i)));
    return s;
}

std::array<ModSample, 31> instruments() {
    constexpr double tau = 2 * std::numbers::pi;
    std::array<ModSample, 31> s{};
    Random noise(0x5EED);
    s[bass - 1] = looped("bass", [](double p) { return p < 0.5 ? 0.8 : -0.8; }, 64, 2048, 4096, 60);
    // Two saws 65:64 apart beat slowly; 8192 bytes hold whole cycles of both.
    s[pad - 1] = looped("pad", [](double p) { return std::fmod(64 * p, 1.0) + std::fmod(65 * p, 1.0) - 1; }, 8192, 1024, 8192, 44);
    s[lead - 1] = looped("lead", [](double p) { return p < 0.25 ? 0.9 : -0.3; }, 32, 512, 2048, 52);
    s[organ - 1] = looped("organ", [&](double p) { return 0.6 * std::sin(tau * p) + 0.3 * std::sin(2 * tau * p) + 0.2 * std::sin(4 * tau * p); },
                          64, 256, 4096, 48);
    s[piano - 1] = decaying("piano", [&](size_t i) { return 0.7 * std::sin(tau * double(i) / 64) + 0.3 * std::sin(tau * double(i) / 32); },
                            32000, 4.0, 56);
    s[pluck - 1] = decaying("pluck", [](size_t i) { return double(i % 32) / 16 - 1; }, 24000, 6.0, 50);
    s[kick - 1] = decaying("kick", [&](size_t i) { return std::sin(tau * 0.004 * double(i) * std::exp(-double(i) / 3000.0) * 8); }, 12000, 5.0, 64);
    s[snare - 1] = decaying("snare", [&](size_t) { return noise.unit() * 2 - 1; }, 12000, 6.0, 56);
    s[hat - 1] = decaying("hat", [&](size_t) { return noise.unit() * 2 - 1; }, 6000, 8.0, 40);
    return s;
}

// --- Checking that a channel never falls silent ----------------------------

// The highest playback rate a note reaches, in bytes per second: our player's
// rate for the period (1e9 / 279 p, a little above the module players' 3546895 / p)
// with the pitch raised further by vibrato up to 10 period units.
double highest_rate(uint16_t period) { return 1e9 / (279.0 * (period - 10)); }

void check_lasts(const ModSample& sample, uint16_t period, uint16_t rows_until_next, uint16_t channel) {
    if (sample.loop_length_words > 1) return;
    const double needed = highest_rate(period) * rows_until_next * seconds_per_row;
    if (needed >= double(sample.data.size())) {
        throw std::logic_error(fmt::format("{} on channel {} ends {} rows before the next note", sample.name, channel, rows_until_next));
    }
}

// --- Composition -----------------------------------------------------------

// Note indices of the period table: 0 = C of the lowest octave, 12 = C (period 428).
constexpr std::array<int, 7> minor_scale = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 8> progression = {0, 5, 3, 4, 0, 5, 6, 4};  // scale degrees, one chord per 16 rows

// The eight parts a layer of eight channels plays, in channel order.
enum PartKind : uint8_t { drums_part, bass_part, arpeggio_part, melody_part, hats_part, pads_part, chords_part, second_melody_part };
using Parts = std::array<PartKind, 8>;
constexpr Parts all_parts = {drums_part, bass_part, arpeggio_part, melody_part, hats_part, pads_part, chords_part, second_melody_part};

class Composer {
public:
    Composer(ModSpec& module, Random& random, const Parts& parts) : m_(module), random_(random), parts_(parts) {}

    void pattern(size_t number) {
        std::vector<ModCell>& cells = m_.add_pattern();
        for (uint16_t c = 0; c < m_.channels; ++c) {
            // Channels 8 and on repeat the eight parts, every other layer in
            // another octave or on another instrument.
            const int layer = c / 8;
            Part part{cells, c, number, layer};
            switch (parts_[c % 8]) {
            case drums_part: drums(part); break;
            case bass_part: bassline(part); break;
            case arpeggio_part: arpeggios(part); break;
            case melody_part: melody(part, layer % 2 ? organ : lead); break;
            case hats_part: hats(part); break;
            case pads_part: pads(part); break;
            case chords_part: chords(part); break;
            case second_melody_part: melody(part, layer % 2 ? pluck : piano); break;
            }
        }
    }

private:
    struct Part {
        std::vector<ModCell>& cells;
        uint16_t channel;
        size_t pattern;
        int layer;
    };

    // Root of the chord in force at `row` of pattern `pattern`, as a scale degree.
    static int chord(const Part& p, uint16_t row) { return progression[(p.pattern * 4 + row / 16) % progression.size()]; }

    static uint16_t period_of(int degree, int octave) {
        const int index = 12 * octave + minor_scale[static_cast<size_t>(degree % 7)] + 12 * (degree / 7);
        if (index < 0 || index > 35) throw std::logic_error("note outside the three octaves");
        return period_at(0, static_cast<uint16_t>(index));
    }

    ModCell& at(const Part& p, uint16_t row) { return p.cells[row * m_.channels + p.channel]; }

    // Notes of `instrument` in the given rows (sorted, starting with 0); each
    // must last to the next note or the pattern's end.
    void notes(const Part& p, Instrument instrument, const std::vector<uint16_t>& note_rows, const std::function<uint16_t(uint16_t row)>& period) {
        for (size_t i = 0; i < note_rows.size(); ++i) {
            const uint16_t row = note_rows[i];
            const uint16_t next = i + 1 < note_rows.size() ? note_rows[i + 1] : rows;
            ModCell& cell = at(p, row);
            cell.sample = instrument;
            cell.period = period(row);
            check_lasts(m_.samples[instrument - 1], cell.period, static_cast<uint16_t>(next - row), p.channel);
        }
    }

    static std::vector<uint16_t> every(uint16_t n) {
        std::vector<uint16_t> r;
        for (uint16_t row = 0; row < rows; row = static_cast<uint16_t>(row + n)) r.push_back(row);
        return r;
    }

    void drums(const Part& p) {
        for (uint16_t row : every(4)) {
            const bool backbeat = row % 8 == 4;
            ModCell& cell = at(p, row);
            cell.sample = backbeat ? snare : kick;
            cell.period = backbeat ? 254 : 428;
            check_lasts(m_.samples[cell.sample - 1], cell.period, 4, p.channel);
            if (backbeat && random_.below(4) == 0) {
                cell.effect = 0xC;  // a softer snare now and then
                cell.param = 40;
            }
        }
    }

    void hats(const Part& p) {
        notes(p, hat, every(2), [&](uint16_t) { return uint16_t{214}; });
        for (uint16_t row = 0; row < rows; row += 2) {
            ModCell& cell = at(p, row);
            cell.effect = 0xC;
            cell.param = static_cast<uint8_t>(row % 4 == 0 ? 48 : 24 + random_.below(12));
        }
    }

    void bassline(const Part& p) {
        notes(p, bass, every(2), [&](uint16_t row) { return period_of(chord(p, row) + (row % 8 == 6 ? 4 : 0), row % 4 == 2 ? 1 : 0); });
    }

    // A broken chord every row: arpeggio 0xy over a looped tone.
    void arpeggios(const Part& p) {
        notes(p, organ, every(16), [&](uint16_t row) { return period_of(chord(p, row), p.layer % 2); });
        for (uint16_t row = 0; row < rows; ++row) {
            ModCell& cell = at(p, row);
            cell.effect = 0x0;
            cell.param = chord(p, row) == 4 ? 0x47 : 0x37;  // major on the dominant
        }
    }

    // Long looped notes that swell and fade with volume slides.
    void pads(const Part& p) {
        notes(p, pad, every(16), [&](uint16_t row) { return period_of(chord(p, row) + 2, 1); });
        for (uint16_t row = 0; row < rows; ++row) {
            const uint16_t in_chord = row % 16;
            ModCell& cell = at(p, row);
            if (in_chord == 0) {
                cell.effect = 0xC;
                cell.param = 20;
            } else if (in_chord < 6) {
                cell.effect = 0xA;
                cell.param = 0x40;  // up by 4 a tick
            } else if (in_chord >= 10) {
                cell.effect = 0xA;
                cell.param = 0x01;
            }
        }
    }

    void chords(const Part& p) {
        const int voice = 2 * (p.layer % 3);  // root, third or fifth
        notes(p, p.layer % 2 ? piano : pluck, every(4), [&](uint16_t row) { return period_of(chord(p, row) + voice + 2, 1); });
    }

    // A tune: notes every 2 or 4 rows, vibrato while they are held, and a
    // long note fading in its last row.
    void melody(const Part& p, Instrument instrument) {
        std::vector<uint16_t> note_rows{0};
        for (uint16_t row = 0;;) {
            row = static_cast<uint16_t>(row + (random_.below(2) + 1) * 2);
            if (row >= rows) break;
            note_rows.push_back(row);
        }
        int degree = 7 + static_cast<int>(random_.below(7));
        notes(p, instrument, note_rows, [&](uint16_t) {
            degree = std::clamp(degree + static_cast<int>(random_.below(5)) - 2, 7, 13);
            return period_of(degree, p.layer % 2);
        });
        for (size_t i = 0; i < note_rows.size(); ++i) {
            const uint16_t next = i + 1 < note_rows.size() ? note_rows[i + 1] : rows;
            for (uint16_t row = static_cast<uint16_t>(note_rows[i] + 1); row < next; ++row) {
                ModCell& cell = at(p, row);
                const bool fade = next - note_rows[i] == 4 && row == next - 1;
                cell.effect = fade ? 0xA : 0x4;
                cell.param = fade ? 0x03 : static_cast<uint8_t>(0x60 + 0x10 * random_.below(3) + 2 + random_.below(2));  // speed 6..8, depth 2..3
            }
        }
    }

    ModSpec& m_;
    Random& random_;
    const Parts& parts_;
};

struct Piece {
    std::string name;   // of the file
    std::string title;
    uint16_t channels;
    size_t order_positions;
    Parts parts;  // the first `channels` (of each eight) are played
};

const std::array<Piece, 6> pieces{{
    {"peers4", "peers bench 4 ch", 4, 20, all_parts},
    {"peers8", "peers bench 8 ch", 8, 20, all_parts},
    {"peers32", "peers bench 32 ch", 32, 20, all_parts},
    // Arpeggios, vibrato melodies and pads with their slides; no drums.
    {"other4a", "other bench 4 ch a", 4, 4, {arpeggio_part, melody_part, pads_part, second_melody_part, drums_part, bass_part, hats_part, chords_part}},
    // Set-volume hats, slides, chords and bass: many short notes, no arpeggio or vibrato.
    {"other4b", "other bench 4 ch b", 4, 12, {hats_part, pads_part, chords_part, bass_part, drums_part, arpeggio_part, melody_part, second_melody_part}},
    // Drums, two melodies and arpeggios, for over five minutes.
    {"other4c", "other bench 4 ch c", 4, 40, {drums_part, melody_part, second_melody_part, arpeggio_part, bass_part, hats_part, pads_part, chords_part}},
}};

ModSpec compose(const Piece& piece) {
    const uint16_t channels = piece.channels;
    const size_t order_positions = piece.order_positions;
    ModSpec m;
    m.title = piece.title;
    m.channels = channels;
    m.samples = instruments();
    // As many patterns as the order list has positions, or as our player's
    // 64 KiB pattern window holds (5 of 32 channels), reused in turn.
    const size_t patterns = std::min<size_t>(order_positions, tune_layout::pattern_window / tune_layout::pattern_size(channels));
    Random random(static_cast<uint32_t>(channels * 7919u + (piece.parts == all_parts ? 0 : order_positions)));
    Composer composer(m, random, piece.parts);
    for (size_t p = 0; p < patterns; ++p) composer.pattern(p);
    for (size_t i = 0; i < order_positions; ++i) m.orders.push_back(static_cast<uint8_t>(i % patterns));
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    try {
        for (const Piece& piece : pieces) {
            const auto bytes = write_mod(compose(piece));
            const std::string path = fmt::format("{}/{}.mod", argv[1], piece.name);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) throw std::runtime_error("cannot write " + path);
            fmt::print("{}: {} channels, {} bytes, {:.1f} s\n", path, piece.channels, bytes.size(),
                       static_cast<double>(piece.order_positions) * rows * seconds_per_row);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
