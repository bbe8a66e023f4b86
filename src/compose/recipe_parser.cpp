/*
 * Reads an instrument's statements into a Recipe and checks the result as a whole. A table gives
 * each statement its name, number of values, scope and the function that stores them. statements()
 * walks the tokens through that table, while the parser's `layer` and `shaping` pointers remember
 * which part of the recipe the next statement changes. finish() comes last, as its checks on
 * length and loop need every statement read. Errors go to text.fail with the token or position at
 * fault.
 */
#include "compose/recipe_parser.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "compose/synth.h"

namespace melovra::compose {

namespace {

// Limits that keep a recipe within what sounds and what a tune can carry.
constexpr double longest_sample_seconds = 8;
constexpr uint32_t largest_sample_bytes = 262'144;
constexpr uint32_t shortest_loop_bytes = 256;  // the mixer needs loops far longer than one step
constexpr double highest_hz = 20000;

// Only the layer scope is tested, since it needs an open layer. Instrument statements write to the
// recipe itself even while a layer is open; shaping ones go to whatever `shaping` points at, a
// layer or the master.
enum class Scope { instrument, layer, shaping };

struct Statement {
    std::string_view name;
    size_t arity;
    Scope scope;
    void (*apply)(RecipeParser&, std::span<const Token>);
};

double seconds(RecipeParser& p, const Token& t, std::string_view what) { return p.text.number(t, 0, longest_sample_seconds, what); }
// The lower bound is 1 rather than 0 because a cutoff sweep glides exponentially, and such a glide
// can neither start from 0 nor reach it.
double hertz(RecipeParser& p, const Token& t, std::string_view what) { return p.text.number(t, 1, highest_hz, what); }

// A layer or the master has one filter: a second filter statement replaces kind and cutoff, while
// `q` and `sweep` keep their values, so these can come in either order.
void set_filter(RecipeParser& p, FilterKind kind, const Token& t) {
    p.shaping->filter.kind = kind;
    p.shaping->filter.cutoff = hertz(p, t, "the cutoff");
}

Wave wave_named(RecipeParser& p, const Token& t) {
    static constexpr std::array<std::pair<std::string_view, Wave>, 5> waves{{
        {"sine", Wave::sine}, {"square", Wave::square}, {"saw", Wave::saw}, {"triangle", Wave::triangle}, {"noise", Wave::noise},
    }};
    for (const auto& [name, wave] : waves) if (t.text == name) return wave;
    // fail must not come back: no return follows here, and `base` dereferences its note right
    // after such a call.
    p.text.fail(t, fmt::format("unknown wave \"{}\" (sine, square, saw, triangle, noise)", t.text));
}

const std::array<Statement, 24> statement_table{{
    {"base", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         const auto note = parse_note(a[0].text);
         if (!note) p.text.fail(a[0], fmt::format("\"{}\" is not a note (C-1 .. B-3)", a[0].text));
         p.recipe.base_note = *note;
     }},
    {"length", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         p.recipe.length = p.text.number(a[0], 0.001, longest_sample_seconds, "the length");
     }},
    {"loop", 2, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         // Whether the start lies inside the sample is left to finish(), since `length` may follow
         // `loop`.
         p.recipe.loop_start = p.text.number(a[0], 0.001, longest_sample_seconds, "the loop start");
         p.recipe.crossfade = seconds(p, a[1], "the crossfade");
     }},
    {"volume", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         p.recipe.volume = static_cast<uint8_t>(p.text.integer(a[0], 0, 64, "the volume"));
     }},
    {"seed", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         p.recipe.seed = static_cast<uint32_t>(p.text.integer(a[0], 0, 0xFFFFFFFFL, "the seed"));
     }},
    {"drive", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         p.recipe.drive = p.text.number(a[0], 0, 20, "the drive");
     }},
    {"peak", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         p.recipe.peak = p.text.number(a[0], 0.01, 1, "the peak");
     }},
    {"layer", 1, Scope::instrument, [](RecipeParser& p, std::span<const Token> a) {
         // emplace_back may move the earlier layers, so both pointers are set anew here and none
         // to an older layer is kept.
         p.layer = &p.recipe.layers.emplace_back();
         p.layer->wave = wave_named(p, a[0]);
         p.shaping = &p.layer->shaping;
     }},
    {"master", 0, Scope::instrument, [](RecipeParser& p, std::span<const Token>) {
         // Closes the layer: a later `level` or `hz` is refused until another `layer` opens one.
         p.layer = nullptr;
         p.shaping = &p.recipe.master;
     }},
    {"level", 1, Scope::layer, [](RecipeParser& p, std::span<const Token> a) {
         p.layer->level = p.text.number(a[0], 0, 8, "the level");
     }},
    {"semi", 1, Scope::layer, [](RecipeParser& p, std::span<const Token> a) {
         p.layer->semitones = p.text.number(a[0], -48, 48, "the transposition");
     }},
    {"cents", 1, Scope::layer, [](RecipeParser& p, std::span<const Token> a) {
         p.layer->cents = p.text.number(a[0], -100, 100, "the detune");
     }},
    {"hz", 1, Scope::layer, [](RecipeParser& p, std::span<const Token> a) { p.layer->hz = hertz(p, a[0], "the frequency"); }},
    {"pw", 1, Scope::layer, [](RecipeParser& p, std::span<const Token> a) {
         p.layer->pulse_width = p.text.number(a[0], 0.02, 0.98, "the pulse width");
     }},
    {"pwm", 2, Scope::layer, [](RecipeParser& p, std::span<const Token> a) {
         p.layer->pwm_rate = p.text.number(a[0], 0, 50, "the pulse-width rate");
         p.layer->pwm_depth = p.text.number(a[1], 0, 0.48, "the pulse-width depth");
     }},
    {"pitch", 2, Scope::layer, [](RecipeParser& p, std::span<const Token> a) {
         p.layer->pitch_drop = p.text.number(a[0], -48, 48, "the pitch drop");
         p.layer->pitch_time = seconds(p, a[1], "the pitch time");
     }},
    {"delay", 1, Scope::layer, [](RecipeParser& p, std::span<const Token> a) { p.layer->delay = seconds(p, a[0], "the delay"); }},
    {"amp", 4, Scope::shaping, [](RecipeParser& p, std::span<const Token> a) {
         // Braces evaluate left to right, so with several bad values the leftmost is reported.
         p.shaping->amp = Envelope{seconds(p, a[0], "the attack"), seconds(p, a[1], "the decay"),
                                   p.text.number(a[2], 0, 1, "the sustain level"), seconds(p, a[3], "the release")};
     }},
    {"lowpass", 1, Scope::shaping, [](RecipeParser& p, std::span<const Token> a) { set_filter(p, FilterKind::lowpass, a[0]); }},
    {"highpass", 1, Scope::shaping, [](RecipeParser& p, std::span<const Token> a) { set_filter(p, FilterKind::highpass, a[0]); }},
    {"bandpass", 1, Scope::shaping, [](RecipeParser& p, std::span<const Token> a) { set_filter(p, FilterKind::bandpass, a[0]); }},
    {"q", 1, Scope::shaping, [](RecipeParser& p, std::span<const Token> a) {
         p.shaping->filter.resonance = p.text.number(a[0], 0.3, 20, "the resonance");
     }},
    {"sweep", 2, Scope::shaping, [](RecipeParser& p, std::span<const Token> a) {
         p.shaping->filter.sweep_to = hertz(p, a[0], "the sweep's cutoff");
         p.shaping->filter.sweep_time = p.text.number(a[1], 0.001, longest_sample_seconds, "the sweep time");
     }},
}};

const Statement* find_statement(std::string_view name) {
    const auto it = std::find_if(statement_table.begin(), statement_table.end(), [&](const Statement& s) { return s.name == name; });
    return it == statement_table.end() ? nullptr : &*it;
}

}  // namespace

RecipeParser::RecipeParser(const ScoreText& score_text, uint8_t number) : text(score_text) {
    // The noise seed defaults to the instrument number, so differently numbered instruments get
    // different seeds without a `seed` statement. Shaping starts at the master and is never null,
    // so `amp` or `lowpass` before the first layer shapes the master.
    recipe.seed = number;
    shaping = &recipe.master;
}

// Can be called again with more tokens: the open layer carries over, but a statement and its
// values must lie within one call.
void RecipeParser::statements(const std::vector<Token>& tokens) {
    size_t at = 0;
    while (at < tokens.size()) {
        const Token& key = tokens[at];
        const Statement* s = key.quoted ? nullptr : find_statement(key.text);
        if (!s) text.fail(key, fmt::format("unknown instrument statement \"{}\"", key.text));
        if (s->scope == Scope::layer && !layer) text.fail(key, fmt::format("\"{}\" belongs to a layer: open one with \"layer WAVE\" first", key.text));
        // The last value sits at `at` + arity, which must be a valid index: `loop` at index 3 of 5
        // tokens would need index 5 and fails. A statement without values, like `master`, passes
        // even as the last token.
        if (at + s->arity >= tokens.size()) {
            text.fail(key, fmt::format("\"{}\" takes {} value{}", key.text, s->arity, s->arity == 1 ? "" : "s"));
        }
        s->apply(*this, std::span<const Token>(tokens).subspan(at + 1, s->arity));
        at += 1 + s->arity;
    }
}

Recipe RecipeParser::finish(SourcePos end) const {
    if (recipe.layers.empty()) text.fail(end, "an instrument needs at least one layer");
    const uint32_t bytes = sample_length(recipe);
    if (bytes > largest_sample_bytes) {
        text.fail(end, fmt::format("the sample would be {} bytes long; at most {} fit an instrument", bytes, largest_sample_bytes));
    }
    if (const auto loop = loop_offset(recipe)) {
        // In a sample of 1,000 bytes a loop may start at bytes 1 to 744: 744 + 256 just reaches
        // the end, 745 is refused.
        if (*loop == 0 || *loop + shortest_loop_bytes > bytes) {
            text.fail(end, fmt::format("the loop must start after byte 0 and run at least {} bytes before the sample end (it starts at byte {} of {})",
                                       shortest_loop_bytes, *loop, bytes));
        }
    }
    return recipe;
}

}  // namespace melovra::compose
