#pragma once
// What a run records of itself: the card's output as a WAV file and
// screenshots at chosen video frames, both taken as the machine hands them to
// its host, so the same run always records the same bytes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "files/wav_writer.h"
#include "host/capture/capture_error.h"
#include "host/screen/console_font.h"
#include "host/settings.h"
#include "platform/video_frame.h"

namespace melovra::host {

// A screenshot of what the monitor shows: the picture with its border as a
// paletted PNG, the text screen drawn with `font` (without one, as plain
// cells). `path` is a name the host made up: a link there is replaced, never
// followed. Throws CaptureError.
void write_frame_png(const std::filesystem::path& path, const platform::VideoFrame& frame, const Cp437Font* font);
// The same as a 4:3 monitor shows it, 320·scale × 240·scale (host/view_image.h).
void write_view_png(const std::filesystem::path& path, const platform::VideoFrame& frame, const Cp437Font* font, uint32_t scale);

class Capture {
public:
    // Creates the WAV file (written aside, see files/output_file.h) and the
    // screenshot folder the settings ask for; throws CaptureError when they
    // cannot be made. `font` draws text-mode
    // screenshots (null: plain cells).
    Capture(const std::optional<std::filesystem::path>& wav, const std::optional<ShotPlan>& shots, const Cp437Font* font);

    void audio(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels);
    void video(const platform::VideoFrame& frame);
    // Completes the WAV file and puts it in place: a recording keeps what was
    // captured however the run ended (a stop signal, a failed write).
    void finish();

    bool wants_video() const { return shots_.has_value(); }
    bool wants_audio() const { return wav_.has_value(); }
    // Planned frames the run never showed (it ended first, or skipped them);
    // none once a capture has failed, as the run ended for that.
    std::vector<uint64_t> shots_not_taken() const;
    static std::filesystem::path shot_name(uint64_t frame);

private:
    template <typename Step>
    void noting_failure(Step step);

    std::optional<files::WavWriter> wav_;
    std::optional<ShotPlan> shots_;
    size_t next_shot_ = 0;
    std::vector<uint64_t> missed_;
    const Cp437Font* font_;
    bool failed_ = false;  // a write threw CaptureError
};

}  // namespace melovra::host
