/*
 * Turns environment variables into a Settings value, or throws SettingError with a message for the
 * user. parse_settings asks the given Environment for one name after another and hands each text
 * to its parser; a variable that is unset or empty leaves its member as it was. The parsers share
 * number for strict conversion, and split cuts up both the BLASTER value and the list of frames.
 * parse_blaster sends each token to the helper for its letter, and all of these write into one
 * CardConfig. process_environment provides the lookup into the real environment.
 */
#include "host/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "host/screen/view_image.h"
#include "output/detection.h"
#include "platform/ascii_case.h"

namespace melovra::host {

namespace {

using platform::CardConfig;

constexpr uint32_t min_memory_kb = 64, max_memory_kb = 640;
constexpr int64_t max_seconds_limit = 86'400;  // a day; a WAV of a day still fits its 4 GiB sizes

// Empty parts are kept: "70,,700" gives three parts, "70," gives two, and an empty text gives one
// empty part. Callers decide what an empty part means: parse_blaster skips it, parse_shots refuses
// it. The parts are views into s and live no longer than its text.
std::vector<std::string_view> split(std::string_view s, auto is_separator) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t end = i;
        while (end < s.size() && !is_separator(s[end])) ++end;
        parts.push_back(s.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

// The whole text must be the number: an empty text, "12x", "+5" and " 5" all give nothing, and so
// does a value that T cannot hold, such as 256 for uint8_t. In base 16 a "0x" prefix is refused as
// well, since the conversion stops at the x.
template <typename T>
std::optional<T> number(std::string_view digits, int base = 10) {
    T value{};
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// The BLASTER letters this machine reads; H (16-bit DMA), P (MIDI port), M
// (mixer port) and the rest are ignored, as DOS programs for these cards do.
struct BlasterField {
    char letter;
    bool seen = false;
};

void blaster_port(CardConfig& card, std::string_view value, std::string_view token) {
    const auto port = number<uint16_t>(value, 16);
    // The value is read as hex, so A220 is port 220h; A225 fails the step test and A290 the range.
    if (!port || *port < 0x210 || *port > 0x280 || *port % 0x10 != 0) {
        throw SettingError(fmt::format("BLASTER: \"{}\" is not a card port (A210 .. A280, in steps of 10h)", token));
    }
    card.base_port = *port;
}

void blaster_irq(CardConfig& card, std::string_view value, std::string_view token) {
    const auto irq = number<uint8_t>(value);
    constexpr std::array<uint8_t, 5> lines{2, 3, 5, 7, 10};
    if (!irq || std::find(lines.begin(), lines.end(), *irq) == lines.end()) {
        throw SettingError(fmt::format("BLASTER: \"{}\" is not an interrupt line the card can use (I2, I3, I5, I7 or I10)", token));
    }
    card.irq = *irq;
}

void blaster_dma(CardConfig& card, std::string_view value, std::string_view token) {
    const auto dma = number<uint8_t>(value);
    if (!dma || (*dma != 0 && *dma != 1 && *dma != 3)) {
        throw SettingError(fmt::format("BLASTER: \"{}\" is not an 8-bit DMA channel (D0, D1 or D3)", token));
    }
    card.dma = *dma;
}

void blaster_type(CardConfig& card, std::string_view value, std::string_view token) {
    const auto type = number<uint8_t>(value);
    if (!type || *type < 1 || *type > 4) {
        throw SettingError(fmt::format("BLASTER: \"{}\" is not a card this machine has (T1 or T3: Sound Blaster, T2 or T4: Sound Blaster Pro)", token));
    }
    card.model = (*type == 1 || *type == 3) ? CardConfig::Model::sound_blaster : CardConfig::Model::sound_blaster_pro;
}

bool ignored_field(std::string_view token) {
    const auto hex_digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // front() needs a non-empty token; parse_blaster has skipped the empty ones before it calls
    // this.
    const char letter = platform::upper_case(token.substr(0, 1)).front();
    // "H5" and "P330" pass. "none" beside other fields does not, since its "o" is no hex digit, so
    // parse_blaster reports it.
    return token.size() >= 2 && letter >= 'A' && letter <= 'Z' &&
           std::all_of(token.begin() + 1, token.end(), hex_digit);
}

// A card the machine has where the program will not look for it.
std::optional<std::string> blaster_note(const std::optional<CardConfig>& card) {
    // Gives a note and not an error: the port is valid for the card, so parse_settings passes the
    // text on in s.notes and continues.
    if (!card || std::find(candidate_ports.begin(), candidate_ports.end(), card->base_port) != candidate_ports.end())
        return std::nullopt;
    return fmt::format(
        "BLASTER: the program looks for its card at {:X}h .. {:X}h only; the card at {:X}h is not found, and the "
        "program runs silent",
        candidate_ports.front(), candidate_ports.back(), card->base_port);
}

HostKind parse_host(std::string_view value) {
    const std::string v = platform::lower_case(value);
    if (v == "live") return HostKind::live;
    if (v == "headless") return HostKind::headless;
    throw SettingError(fmt::format("MELOVRA_HOST=\"{}\": use live or headless", value));
}

bool parse_emm(std::string_view value) {
    if (value == "1") return true;
    if (value == "0") return false;
    throw SettingError(fmt::format("MELOVRA_EMM=\"{}\": use 1 (a memory manager is installed) or 0", value));
}

uint32_t parse_memory_kb(std::string_view value) {
    const auto kb = number<uint32_t>(value);
    if (!kb || *kb < min_memory_kb || *kb > max_memory_kb) {
        throw SettingError(fmt::format("MELOVRA_MEMORY_KB=\"{}\": give the conventional memory in KiB, {} .. {}", value, min_memory_kb, max_memory_kb));
    }
    return *kb;
}

platform::Nanos parse_max_seconds(std::string_view value) {
    const auto s = number<int64_t>(value);
    if (!s || *s < 1 || *s > max_seconds_limit) {
        throw SettingError(fmt::format("MELOVRA_MAX_SECONDS=\"{}\": give whole seconds of virtual time, 1 .. {}", value, max_seconds_limit));
    }
    return platform::seconds(*s);
}

}  // namespace

std::optional<CardConfig> parse_blaster(std::string_view value) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // The trimmed copy serves only the test for "none"; the tokens below are split from the full
    // value, where surrounding blanks become empty parts.
    std::string_view word = value;
    while (!word.empty() && blank(word.front())) word.remove_prefix(1);
    while (!word.empty() && blank(word.back())) word.remove_suffix(1);
    // In any letter case, and only as the whole value, this means a machine without a card.
    if (platform::lower_case(word) == "none") return std::nullopt;
    // Letters that are not given leave their members at the CardConfig defaults.
    CardConfig card;
    std::array<BlasterField, 4> fields{{{'A'}, {'I'}, {'D'}, {'T'}}};
    for (const std::string_view token : split(value, blank)) {
        if (token.empty()) continue;
        const char letter = platform::upper_case(token.substr(0, 1)).front();
        const auto field = std::find_if(fields.begin(), fields.end(), [letter](const BlasterField& f) { return f.letter == letter; });
        if (field == fields.end()) {
            // Another card's field ("H5", "P330") is a letter and a value in
            // digits, all hex; anything else is no BLASTER value at all.
            if (!ignored_field(token))
                throw SettingError(
                    fmt::format("BLASTER=\"{}\": \"{}\" is not a letter with its value (like A220 I7 D1 T4), and the "
                                "value is not none",
                                value, token));
            continue;
        }
        // Letters are compared in upper case, so "a220 A240" also counts as given twice. The
        // repeat is refused even when both values agree.
        if (field->seen) throw SettingError(fmt::format("BLASTER=\"{}\": {} is given twice", value, letter));
        field->seen = true;
        const std::string_view rest = token.substr(1);
        // Only the four letters in fields get this far, so default is T. A letter added to fields
        // needs its own case here, or its value would be read as a card type.
        switch (letter) {
        case 'A': blaster_port(card, rest, token); break;
        case 'I': blaster_irq(card, rest, token); break;
        case 'D': blaster_dma(card, rest, token); break;
        default: blaster_type(card, rest, token); break;
        }
    }
    return card;
}

ShotPlan parse_shots(std::string_view value) {
    // The last colon separates the folder from the frames, so a folder name may contain colons
    // itself: "a:b:70" is frame 70 in folder "a:b".
    const size_t colon = value.rfind(':');
    // Builds the exception without throwing it; each caller writes the throw.
    const auto bad = [&](std::string_view why) {
        return SettingError(fmt::format("MELOVRA_SHOTS=\"{}\": {} (give DIR:FRAME,FRAME,..., like shots:70,700)", value, why));
    };
    if (colon == std::string_view::npos) throw bad("no frame list");
    if (colon == 0) throw bad("no folder");
    ShotPlan plan{std::filesystem::path(std::string(value.substr(0, colon))), {}};
    for (const std::string_view item : split(value.substr(colon + 1), [](char c) { return c == ','; })) {
        const auto frame = number<uint64_t>(item);
        // An empty item fails here too, so "shots:" and "shots:70,,700" are both refused.
        if (!frame || *frame > max_script_frame) throw bad(fmt::format("\"{}\" is not a frame number", item));
        plan.frames.push_back(*frame);
    }
    // Frames come out ascending and without repeats: 700,70,70 becomes 70,700. The sort has to
    // come first, because unique removes only neighbouring duplicates.
    std::sort(plan.frames.begin(), plan.frames.end());
    plan.frames.erase(std::unique(plan.frames.begin(), plan.frames.end()), plan.frames.end());
    return plan;
}

Settings parse_settings(const Environment& env, const std::filesystem::path& drive) {
    // An empty variable counts as unset, so none of the parsers below is given an empty text.
    const auto get = [&](const char* name) -> std::optional<std::string> {
        auto v = env(name);
        if (v && v->empty()) v.reset();
        return v;
    };
    Settings s;
    s.machine.drive = drive;
    if (const auto v = get("BLASTER")) {
        // "none" clears the card here, whereas an unset BLASTER keeps the one a new Settings
        // starts with.
        s.machine.card = parse_blaster(*v);
        if (auto note = blaster_note(s.machine.card)) s.notes.push_back(std::move(*note));
    }
    if (const auto v = get("MELOVRA_HOST")) s.host = parse_host(*v);
    if (const auto v = get("MELOVRA_KEYS")) {
        // A bad key script is rethrown as a SettingError, the type the other parsers throw, with
        // the variable's name in front.
        try {
            s.keys = parse_key_script(*v);
        } catch (const KeyScriptError& e) {
            throw SettingError(fmt::format("MELOVRA_KEYS: {}", e.what()));
        }
    }
    if (const auto v = get("MELOVRA_WAV")) s.wav = std::filesystem::path(*v);
    if (const auto v = get("MELOVRA_SHOTS")) s.shots = parse_shots(*v);
    if (const auto v = get("MELOVRA_SHOT_SCALE")) {
        const auto scale = number<uint32_t>(*v);
        if (!scale || *scale < 1 || *scale > max_view_scale) {
            throw SettingError(fmt::format("MELOVRA_SHOT_SCALE=\"{}\": give a whole number 1 … {}", *v, max_view_scale));
        }
        // The scale is stored in the shot plan, so MELOVRA_SHOTS must be parsed before it. Without
        // a plan the value is still checked, then dropped.
        if (s.shots) s.shots->scale = *scale;
    }
    if (const auto v = get("MELOVRA_EMM")) s.machine.emm = parse_emm(*v);
    if (const auto v = get("MELOVRA_MEMORY_KB")) s.machine.conventional_kb = parse_memory_kb(*v);
    if (const auto v = get("MELOVRA_MAX_SECONDS")) s.max_time = parse_max_seconds(*v);
    return s;
}

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        // Copied into a string at once, because the pointer from getenv may not survive a later
        // change to the environment.
        if (const char* v = std::getenv(name)) return std::string(v);
        return std::nullopt;
    };
}

// Follows the link Linux keeps to the running program, so the result depends neither on the
// current folder nor on how the program was called. For /opt/m/prog it is /opt/m.
std::filesystem::path executable_directory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw SettingError(fmt::format("cannot find the program's own file (/proc/self/exe: {})", ec.message()));
    return exe.parent_path();
}

}  // namespace melovra::host
