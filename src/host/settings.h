#pragma once
// Host settings from the environment. The program itself takes no arguments;
// everything a run can vary (the sound card, the host, a key script, captures,
// memory, a time limit) is an environment variable, read once at start. A bad
// value is an error naming the variable, never a silent default.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys/key_script.h"
#include "platform/machine_config.h"
#include "platform/time.h"

namespace melovra::host {

enum class HostKind : uint8_t { live, headless };

// Screenshots to take: the video frame numbers, each saved as a PNG in
// `directory`.
struct ShotPlan {
    std::filesystem::path directory;
    std::vector<uint64_t> frames;  // ascending, no repeats
    // MELOVRA_SHOT_SCALE: 0 the frame's exact paletted pixels (336×216 with
    // the border); 1 … 8 the picture at 4:3 on 320·scale × 240·scale pixels.
    uint32_t scale = 0;
};

struct Settings {
    platform::MachineConfig machine;              // BLASTER, MELOVRA_EMM, MELOVRA_MEMORY_KB
    HostKind host = HostKind::live;               // MELOVRA_HOST
    std::vector<KeyEvent> keys;                   // MELOVRA_KEYS, typed by either host
    std::optional<std::filesystem::path> wav;     // MELOVRA_WAV
    std::optional<ShotPlan> shots;                // MELOVRA_SHOTS
    platform::Nanos max_time = platform::seconds(600);  // MELOVRA_MAX_SECONDS, headless only
    // Lines for stderr before the run: a setting taken as given that will not
    // do what it may seem to.
    std::vector<std::string> notes;
};

struct SettingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Looks a variable up; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
Environment process_environment();

// All settings; `drive` is the directory served as the DOS drive. Throws
// SettingError with one line naming the variable and the problem. An empty
// variable counts as unset.
Settings parse_settings(const Environment& env, const std::filesystem::path& drive);

// The card a BLASTER value describes ("A220 I7 D1 T4"), or none for "none"
// (blanks around it aside).
std::optional<platform::CardConfig> parse_blaster(std::string_view value);
ShotPlan parse_shots(std::string_view value);

// The directory holding the running executable, so the program finds its own
// file wherever it is started from.
std::filesystem::path executable_directory();

}  // namespace melovra::host
