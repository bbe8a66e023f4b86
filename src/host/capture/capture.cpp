/*
 * Feeds sound and video frames from a run into a WAV writer and PNG screenshots. Sound goes
 * straight through, while each frame's number is compared with a planned list that a forward-only
 * cursor walks. Errors from the writers are translated to CaptureError, and one thrown while
 * recording is noted, which silences the list of missed shots.
 */
#include "host/capture/capture.h"

#include <fmt/format.h>

#include <system_error>

#include "files/file_error.h"
#include "host/capture/png_screenshot.h"
#include "host/screen/frame_image.h"
#include "host/screen/view_image.h"
#include "pictures/png_io.h"

namespace melovra::host {

namespace {

// A screenshot's failures, as the capture's.
template <typename Write>
void write_shot(const std::filesystem::path& path, Write write) {
    try {
        write();
    } catch (const PngError& e) {
        throw CaptureError(fmt::format("cannot write the screenshot {}: {}", path.string(), e.what()));
    } catch (const files::FileError& e) {
        // No path is added here, unlike for PngError: a FileError's text is taken to name its file
        // already.
        throw CaptureError(fmt::format("cannot write the screenshot {}", e.what()));
    }
}

}  // namespace

void write_frame_png(const std::filesystem::path& path, const platform::VideoFrame& frame, const Cp437Font* font) {
    write_shot(path, [&] {
        // Only a text frame with a font takes the other branch; without one, the same call draws
        // placeholder cells.
        if (frame.mode == 0x13 || !font) {
            write_screenshot(path, frame);
        } else {
            const RgbImage text = frame_image(frame, font);
            write_png(path, static_cast<uint32_t>(text.width), static_cast<uint32_t>(text.height), text.pixels,
                      files::Links::replace);
        }
    });
}

void write_view_png(const std::filesystem::path& path, const platform::VideoFrame& frame, const Cp437Font* font, uint32_t scale) {
    write_shot(path, [&] {
        const RgbImage view = view_4x3(frame_image(frame, font), scale);
        write_png(path, static_cast<uint32_t>(view.width), static_cast<uint32_t>(view.height), view.pixels,
                  files::Links::replace);
    });
}

namespace {

// The WAV writer's failures, as the capture's.
template <typename Step>
void on_wav(Step step) {
    try {
        step();
    } catch (const files::FileError& e) {
        throw CaptureError(fmt::format("the WAV capture {}", e.what()));
    }
}

}  // namespace

Capture::Capture(const std::optional<std::filesystem::path>& wav, const std::optional<ShotPlan>& shots, const Cp437Font* font)
    : shots_(shots), font_(font) {
    if (wav) on_wav([&] { wav_.emplace(*wav); });
    if (shots_) {
        // A folder that already exists leaves `ec` clear, so it is accepted.
        std::error_code ec;
        std::filesystem::create_directories(shots_->directory, ec);
        if (ec) throw CaptureError(fmt::format("cannot make the screenshot folder {}: {}", shots_->directory.string(), ec.message()));
    }
}

void Capture::audio(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) {
    // The nesting matters: on_wav must translate inside, because noting_failure catches only
    // CaptureError.
    if (wav_) noting_failure([&] { on_wav([&] { wav_->write(bytes, rate, channels); }); });
}

void Capture::video(const platform::VideoFrame& frame) {
    if (!shots_) return;
    // The walk relies on ascending frame numbers. With 10, 20 and 30 planned, a first frame 20
    // moves 10 to `missed_`, matches 20 and leaves the cursor on 30.
    const auto& frames = shots_->frames;
    while (next_shot_ < frames.size() && frames[next_shot_] < frame.number) missed_.push_back(frames[next_shot_++]);
    if (next_shot_ == frames.size() || frames[next_shot_] != frame.number) return;
    const auto path = shots_->directory / shot_name(frame.number);
    noting_failure([&] {
        if (shots_->scale == 0)
            write_frame_png(path, frame, font_);
        else
            write_view_png(path, frame, font_, shots_->scale);
    });
    // Reached only after a successful write; a throw leaves the cursor on the frame that failed.
    ++next_shot_;
}

void Capture::finish() {
    if (wav_) on_wav([&] { wav_->finish(); });
}

template <typename Step>
void Capture::noting_failure(Step step) {
    try {
        step();
    } catch (const CaptureError&) {
        failed_ = true;
        throw;
    }
}

std::vector<uint64_t> Capture::shots_not_taken() const {
    if (failed_) return {};
    // Skipped frames come first, then the tail the cursor never reached: 10 and 30 in the example
    // of video().
    std::vector<uint64_t> missed = missed_;
    if (shots_) missed.insert(missed.end(), shots_->frames.begin() + static_cast<std::ptrdiff_t>(next_shot_), shots_->frames.end());
    return missed;
}

// Frame 42 gives frame-000042.png; numbers above 999999 grow longer rather than being cut. The
// clash check before the run builds its paths with this function too.
std::filesystem::path Capture::shot_name(uint64_t frame) { return fmt::format("frame-{:06}.png", frame); }

}  // namespace melovra::host
