#include "soak/storm.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pictures/pictures.h"
#include "shell/shell.h"

namespace melovra::soak {

namespace {

using shell::title_picture;

constexpr std::array<std::string_view, 6> tune_keys = {"F1", "F2", "F3", "F4", "F5", "F6"};
constexpr std::array<std::string_view, 3> picture_keys = {"F7", "F8", "F10"};
constexpr std::array<std::string_view, 8> ignored_keys = {"F9", "F11", "F12", "A", "Q", "5", "Enter", "Space"};

constexpr uint64_t detection_key_frame = 70;
constexpr uint64_t tour_frame = 130;  // inside the title's reveal
// The quit covers the screen over one wipe; the final Esc comes that long
// (and a little) before the end of the run.
constexpr uint64_t quit_frames = wipe_frames + 5;
// A picture switch: the cover wipe and the picture's, and the frame that
// reads the key.
constexpr uint64_t switch_frames = 2 * wipe_frames + 10;
constexpr uint64_t longest_hold = 150;
// The storm keeps the presses the loop has still to read to about two picture
// switches' worth, so that they never pile up for the rest of the run.
constexpr uint64_t most_backlog = 450;
// From the end of the storm: the loop caught up, a picture (if on the
// title), Esc back to the title, the final Esc.
constexpr uint64_t ending_frames = 2 * switch_frames + 5;

uint8_t make_code(std::string_view key) { return *host::scan_code_of(key); }

class StormWriter {
public:
    StormWriter(uint64_t seed, Storm& storm) : rng_(seed), storm_(storm) {}

    void write(uint64_t frames) {
        const uint64_t final_esc = frames - quit_frames;
        wait_until(detection_key_frame);
        press("Space");
        wait_until(tour_frame);
        for (const size_t slot : {1, 2, 3, 4, 5, 0}) {
            press(tune_keys[slot]);
            advance(3);
        }
        storm_.warm_up_end_frame = std::max(at_, busy_until_) + 30;
        // Each press leaves room for the switch it may start, then the ending.
        const uint64_t last_press = final_esc - ending_frames - switch_frames;
        while (std::max(at_, busy_until_) <= last_press) {
            act();
            const uint64_t g = gap();
            if (at_ + g > last_press) break;
            advance(g);
        }
        end(final_esc);
    }

private:
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    template <typename Keys>
    std::string_view any_of(const Keys& keys) {
        return keys[pick(static_cast<uint32_t>(keys.size()))];
    }

    void act() {
        const uint32_t r = pick(100);
        if (r < 30) {
            press(any_of(tune_keys));
        } else if (r < 50) {
            press(any_of(picture_keys));
        } else if (r < 62) {
            // Back to the title; on the title it would quit, so a picture instead.
            press(storm_.outcome.on_title() ? any_of(picture_keys) : "Esc");
        } else if (r < 74) {
            hold();
        } else if (r < 92) {
            press(any_of(ignored_keys));
        } else {
            // A release of a key that is not down: a break code on its own.
            std::string_view key = pick(4) == 0 ? "Esc" : any_of(tune_keys);
            if (!held_.contains(std::string(key))) token(fmt::format("up:{}", key));
        }
    }

    // Mostly short, so that presses fall inside wipes and pile up in the
    // keyboard controller, now and then long enough for the loop to catch up.
    uint64_t gap() {
        const uint32_t r = pick(100);
        uint64_t g = r < 45 ? pick(7) : r < 75 ? 7 + pick(54) : r < 93 ? 61 + pick(190) : 251 + pick(350);
        if (busy_until_ > at_ + g + most_backlog) g = busy_until_ - most_backlog - at_;
        return g;
    }

    void press(std::string_view key) {
        token(key);
        take(make_code(key));
    }

    void hold() {
        std::vector<std::string_view> keys(tune_keys.begin(), tune_keys.end());
        keys.insert(keys.end(), picture_keys.begin(), picture_keys.end());
        keys.insert(keys.end(), ignored_keys.begin(), ignored_keys.end());
        const std::string key(any_of(keys));
        if (!held_.insert(key).second) return;
        token(fmt::format("down:{}", key));
        take(make_code(key));
        releases_.push_back({at_ + 3 + pick(longest_hold - 2), key});
        ++storm_.held_keys;
    }

    // The loop reads one byte a frame once it is free; a picture switch keeps
    // it away for its two wipes, a tune switch for its load.
    void take(uint8_t make) {
        KeyModel& model = storm_.outcome;
        const uint32_t tunes = model.tune_switches, pictures = model.picture_switches;
        model.take(make);
        ++storm_.presses;
        uint64_t busy = 2;  // the make and its break
        if (model.picture_switches != pictures) busy += 2 * wipe_frames;
        if (model.tune_switches != tunes) busy += 1;
        busy_until_ = std::max(at_, busy_until_) + busy;
    }

    void end(uint64_t final_esc) {
        // Whatever is held goes up now.
        for (const auto& release : releases_) token(fmt::format("up:{}", release.second));
        releases_.clear();
        held_.clear();
        wait_until(std::max(at_, busy_until_) + 5);
        if (storm_.outcome.on_title()) press(any_of(picture_keys));
        wait_until(std::max(at_ + switch_frames, final_esc - switch_frames));
        press("Esc");
        wait_until(std::max(at_ + switch_frames, final_esc));
        press("Esc");
        storm_.final_esc_frame = at_;
    }

    // Time moves on, with the releases of held keys that fall due on the way.
    void advance(uint64_t frames) {
        const uint64_t to = at_ + frames;
        std::ranges::sort(releases_);
        while (!releases_.empty() && releases_.front().first <= to) {
            const auto [frame, key] = releases_.front();
            releases_.erase(releases_.begin());
            wait_until(frame);
            token(fmt::format("up:{}", key));
            held_.erase(key);
        }
        wait_until(to);
    }

    void wait_until(uint64_t frame) {
        if (frame <= at_) return;
        token(fmt::format("+{}", frame - at_));
        at_ = frame;
    }

    void token(std::string_view t) {
        if (!storm_.script.empty()) storm_.script += ' ';
        storm_.script += t;
    }

    std::mt19937_64 rng_;
    Storm& storm_;
    uint64_t at_ = 0;          // frame of the next token
    uint64_t busy_until_ = 0;  // the frame by which the loop has read every press so far, roughly
    std::set<std::string> held_;
    std::vector<std::pair<uint64_t, std::string>> releases_;
};

}  // namespace

void KeyModel::take(uint8_t scan_code) {
    if (quit) return;
    if (scan_code >= shell::scan_f1 && scan_code <= shell::scan_f6) {
        const auto slot = static_cast<uint8_t>(scan_code - shell::scan_f1);
        if (slot != tune) ++tune_switches;
        tune = slot;
        return;
    }
    uint8_t to = 0;
    switch (scan_code) {
    case shell::scan_f7: to = shell::f7_picture; break;
    case shell::scan_f8: to = shell::f8_picture; break;
    case shell::scan_f10: to = shell::f10_picture; break;
    case shell::scan_esc:
        if (on_title()) {
            quit = true;
            return;
        }
        to = title_picture;
        break;
    default: return;
    }
    if (to != picture) ++picture_switches;
    picture = to;
}

Replay replay(std::span<const host::KeyEvent> events) {
    Replay r;
    for (size_t i = 0; i < events.size() && !r.quit_at; ++i) {
        if (events[i].scan_code & host::break_bit) continue;
        r.model.take(events[i].scan_code);
        if (r.model.quit) r.quit_at = i;
    }
    return r;
}

Storm make_storm(uint64_t seed, uint64_t frames) {
    constexpr uint64_t fewest_frames = tour_frame + 200 + switch_frames + ending_frames + quit_frames;
    if (frames < fewest_frames) {
        throw std::invalid_argument(fmt::format("a soak run needs at least {} s", fewest_frames / 70 + 1));
    }
    Storm storm;
    StormWriter(seed, storm).write(frames);
    // The script as the host reads it must quit at its last press and
    // nowhere before.
    const auto events = host::parse_key_script(storm.script);
    const Replay check = replay(events);
    if (!check.quit_at || *check.quit_at + 2 != events.size() || events[*check.quit_at].frame != storm.final_esc_frame) {
        throw std::logic_error("the storm's script does not end in its final Esc");
    }
    storm.outcome = check.model;
    return storm;
}

}  // namespace melovra::soak
