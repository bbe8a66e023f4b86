/*
 * Feeds parse_settings made-up environments and checks the Settings that come back, or the text of
 * the SettingError thrown instead. env_of stands in for the process environment, so no test
 * depends on the variables of the shell it runs in. error_of turns a refusal into a string, which
 * lets bad values sit in one table. BLASTER is also tested directly through parse_blaster, and
 * once more for the notes that an accepted but unusual port produces.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/settings.h"

using namespace melovra::host;
using melovra::platform::CardConfig;
using Model = CardConfig::Model;

namespace {

// The returned function owns the map by move, so it stays usable after the caller's temporary is
// gone. A name not in the map gives nullopt, while a name mapped to "" gives an empty string; the
// two are distinct inputs to the parser.
Environment env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        if (const auto it = vars.find(name); it != vars.end()) return it->second;
        return std::nullopt;
    };
}

// Returns the message of the refusal. Only SettingError is caught, so an exception of another type
// fails the test. The text for an accepted value contains none of the fragments looked for below,
// so wrongly accepting a value fails there too.
std::string error_of(const std::map<std::string, std::string>& vars) {
    try {
        parse_settings(env_of(vars), "/drive");
    } catch (const SettingError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(Settings, NothingSetGivesTheDefaultMachineLive) {
    const Settings s = parse_settings(env_of({}), "/opt/melovra");
    EXPECT_EQ(s.host, HostKind::live);
    // The drive is a variant; std::get throws if it holds anything but a path, which would fail
    // the test.
    EXPECT_EQ(std::get<std::filesystem::path>(s.machine.drive), "/opt/melovra");
    ASSERT_TRUE(s.machine.card.has_value());
    EXPECT_EQ(s.machine.card->model, Model::sound_blaster_pro);
    EXPECT_EQ(s.machine.card->base_port, 0x220);
    EXPECT_EQ(s.machine.card->irq, 7);
    EXPECT_EQ(s.machine.card->dma, 1);
    EXPECT_EQ(s.machine.conventional_kb, 640u);
    EXPECT_FALSE(s.machine.emm);
    EXPECT_TRUE(s.keys.empty());
    EXPECT_FALSE(s.wav || s.shots);
    EXPECT_EQ(s.max_time, melovra::platform::seconds(600));
}

TEST(Settings, EveryVariableReachesItsSetting) {
    // Host, memory and time get values other than the defaults checked above, so a variable that
    // was ignored would show.
    const Settings s = parse_settings(env_of({{"BLASTER", "A240 I5 D1 T3"},
                                              {"MELOVRA_HOST", "headless"},
                                              {"MELOVRA_KEYS", "+70 F2"},
                                              {"MELOVRA_WAV", "out/run.wav"},
                                              {"MELOVRA_SHOTS", "shots:700,70,70"},
                                              {"MELOVRA_SHOT_SCALE", "4"},
                                              {"MELOVRA_EMM", "1"},
                                              {"MELOVRA_MEMORY_KB", "256"},
                                              {"MELOVRA_MAX_SECONDS", "90"}}),
                                      "/d");
    EXPECT_EQ(s.host, HostKind::headless);
    ASSERT_TRUE(s.machine.card.has_value());
    EXPECT_EQ(s.machine.card->model, Model::sound_blaster);
    EXPECT_EQ(s.machine.card->base_port, 0x240);
    // The expected keys come from parse_key_script itself: this checks that the script arrives in
    // the settings, not how scripts are read.
    EXPECT_EQ(s.keys, parse_key_script("+70 F2"));
    EXPECT_EQ(s.wav, std::filesystem::path("out/run.wav"));
    ASSERT_TRUE(s.shots.has_value());
    EXPECT_EQ(s.shots->directory, "shots");
    // The list "700,70,70" comes back in ascending order with the duplicate removed.
    EXPECT_EQ(s.shots->frames, (std::vector<uint64_t>{70, 700}));
    EXPECT_EQ(s.shots->scale, 4u);
    EXPECT_TRUE(s.machine.emm);
    EXPECT_EQ(s.machine.conventional_kb, 256u);
    EXPECT_EQ(s.max_time, melovra::platform::seconds(90));

    // An empty variable is an unset one.
    const Settings empty = parse_settings(env_of({{"BLASTER", ""}, {"MELOVRA_HOST", ""}, {"MELOVRA_WAV", ""}}), "/d");
    EXPECT_TRUE(empty.machine.card.has_value());
    EXPECT_EQ(empty.host, HostKind::live);
    EXPECT_FALSE(empty.wav);
}

TEST(Settings, BlasterDescribesTheCard) {
    struct Case {
        const char* value;
        // Empty when the value asks for a machine without a card.
        std::optional<CardConfig> card;
    };
    const std::vector<Case> cases = {
        {"A220 I7 D1 T4", CardConfig{Model::sound_blaster_pro, 0x220, 7, 1}},
        {"A220 I7 D1 T2", CardConfig{Model::sound_blaster_pro, 0x220, 7, 1}},
        {"A240 I5 D1 T3", CardConfig{Model::sound_blaster, 0x240, 5, 1}},
        {"A210 I2 D0 T1", CardConfig{Model::sound_blaster, 0x210, 2, 0}},
        // Letters in either case, in any order; H, P, M and other letters ignored.
        {"t4 i10 a260 d3 H5 P330 M220 E620", CardConfig{Model::sound_blaster_pro, 0x260, 10, 3}},
        // What is not given keeps the default.
        {"I5", CardConfig{Model::sound_blaster_pro, 0x220, 5, 1}},
        {"  A280   ", CardConfig{Model::sound_blaster_pro, 0x280, 7, 1}},
        {"none", std::nullopt},
        {"NONE", std::nullopt},
        // Blanks around it, as a shell's quotes keep them.
        {"none ", std::nullopt},
        {" \tNone\t ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto card = parse_blaster(c.value);
        // Stops the test when just one side has a card, since the comparisons below dereference
        // both.
        ASSERT_EQ(card.has_value(), c.card.has_value()) << c.value;
        // Both sides are empty here: the value meant no card, and there are no fields to compare.
        if (!card) continue;
        EXPECT_EQ(card->model, c.card->model) << c.value;
        EXPECT_EQ(card->base_port, c.card->base_port) << c.value;
        EXPECT_EQ(card->irq, c.card->irq) << c.value;
        EXPECT_EQ(card->dma, c.card->dma) << c.value;
    }
}

TEST(Settings, BadValuesAreErrorsNamingTheVariable) {
    // Pairs an environment with a fragment its error must contain: mostly the variable's name, or
    // the offending part in quotes so that the user can find it in a longer value. Several values
    // sit next to accepted ones: D2 beside D1 and D3, or 63 and 700 KB around the accepted 256 and
    // 640. 86401 is one second more than a day (24 × 3600 = 86400).
    const std::vector<std::pair<std::map<std::string, std::string>, const char*>> cases = {
        {{{"BLASTER", "A22"}}, "\"A22\""},
        {{{"BLASTER", "A2G0"}}, "\"A2G0\""},
        {{{"BLASTER", "A300"}}, "\"A300\""},
        {{{"BLASTER", "A225"}}, "\"A225\""},
        {{{"BLASTER", "A0x220"}}, "\"A0x220\""},
        {{{"BLASTER", "I9"}}, "\"I9\""},
        {{{"BLASTER", "I"}}, "\"I\""},
        {{{"BLASTER", "D2"}}, "\"D2\""},
        {{{"BLASTER", "T5"}}, "\"T5\""},
        {{{"BLASTER", "T6"}}, "\"T6\""},
        {{{"BLASTER", "A220 I7 A240"}}, "A is given twice"},
        // No letter with a value: not a card left at its default.
        {{{"BLASTER", "nonsense"}}, "\"nonsense\" is not a letter with its value"},
        {{{"BLASTER", "none I7"}}, "\"none\" is not a letter with its value"},
        {{{"BLASTER", "A220 I7 220"}}, "\"220\""},
        {{{"BLASTER", "A220 H"}}, "\"H\""},
        {{{"BLASTER", "A220 P33O"}}, "\"P33O\""},
        {{{"MELOVRA_HOST", "gui"}}, "MELOVRA_HOST"},
        {{{"MELOVRA_KEYS", "F13"}}, "MELOVRA_KEYS"},
        {{{"MELOVRA_SHOTS", "shots"}}, "MELOVRA_SHOTS"},
        {{{"MELOVRA_SHOTS", ":70"}}, "MELOVRA_SHOTS"},
        {{{"MELOVRA_SHOTS", "shots:70,x"}}, "\"x\""},
        {{{"MELOVRA_SHOTS", "shots:70,"}}, "MELOVRA_SHOTS"},
        {{{"MELOVRA_SHOT_SCALE", "0"}}, "MELOVRA_SHOT_SCALE"},
        {{{"MELOVRA_SHOT_SCALE", "9"}}, "MELOVRA_SHOT_SCALE"},
        {{{"MELOVRA_SHOT_SCALE", "2x"}}, "MELOVRA_SHOT_SCALE"},
        {{{"MELOVRA_EMM", "yes"}}, "MELOVRA_EMM"},
        {{{"MELOVRA_MEMORY_KB", "700"}}, "MELOVRA_MEMORY_KB"},
        {{{"MELOVRA_MEMORY_KB", "63"}}, "MELOVRA_MEMORY_KB"},
        {{{"MELOVRA_MEMORY_KB", "256k"}}, "MELOVRA_MEMORY_KB"},
        {{{"MELOVRA_MAX_SECONDS", "0"}}, "MELOVRA_MAX_SECONDS"},
        {{{"MELOVRA_MAX_SECONDS", "-5"}}, "MELOVRA_MAX_SECONDS"},
        {{{"MELOVRA_MAX_SECONDS", "1.5"}}, "MELOVRA_MAX_SECONDS"},
        {{{"MELOVRA_MAX_SECONDS", "86401"}}, "MELOVRA_MAX_SECONDS"},
    };
    for (const auto& [vars, named] : cases) {
        const std::string error = error_of(vars);
        // Searches for the fragment instead of comparing whole messages, so the wording around it
        // may change freely.
        EXPECT_NE(error.find(named), std::string::npos) << vars.begin()->first << "=" << vars.begin()->second << " -> " << error;
    }
}

// The machine may have its card at 270h or 280h, but the program looks no
// further than 260h: taken as given, with a line that says so.
TEST(Settings, ACardWhereTheProgramDoesNotLookIsTakenWithANote) {
    struct Case {
        const char* blaster;
        const char* note;  // "" for none
    };
    const Case cases[] = {
        {"A270 I7", "the card at 270h is not found, and the program runs silent"},
        {"A280", "the card at 280h is not found"},
        {"A260", ""},
        {"A210 T1", ""},
        {"none", ""},
    };
    for (const Case& c : cases) {
        // Parsing must succeed even for the unreachable ports: a SettingError thrown here would
        // fail the test.
        const Settings s = parse_settings(env_of({{"BLASTER", c.blaster}}), "/drive");
        // Tests the first character, so "" marks a case without a note. Moving on here also keeps
        // "none", which has no card, away from the card check at the end.
        if (*c.note == 0) {
            EXPECT_TRUE(s.notes.empty()) << c.blaster;
            continue;
        }
        // Must stop the test unless there is exactly one note, because notes[0] is read next.
        ASSERT_EQ(s.notes.size(), 1u) << c.blaster;
        EXPECT_NE(s.notes[0].find("BLASTER: the program looks for its card at 210h .. 260h only"), std::string::npos)
            << s.notes[0];
        EXPECT_NE(s.notes[0].find(c.note), std::string::npos) << s.notes[0];
        ASSERT_TRUE(s.machine.card.has_value()) << c.blaster;
    }
}
