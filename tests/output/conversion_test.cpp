#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mixer_rig.h"

using namespace melovra;
using melovra::test::MixerRig;

// The conversion takes the accumulator sixteen and four words at a time:
// every byte must still be its own word shifted down, whatever the
// neighbouring words hold, for every shift and for counts that leave a
// remainder.
TEST(Conversion, EveryOutputByteIsItsWordShiftedDown) {
    std::mt19937 random(2024);
    for (const uint8_t stereo_shift : {uint8_t{0}, uint8_t{1}}) {
        MixerRig rig(2, stereo_shift);
        Mixer& mixer = rig.sound.mixer;
        for (uint8_t shift = 0; shift <= 10; ++shift) {
            for (const uint16_t frames : std::vector<uint16_t>{1, 3, 4, 6, 398, half_frames}) {
                mixer.mix_shift = shift;  // above 5 only for channel counts out of range
                const uint32_t bytes = uint32_t{frames} << stereo_shift;
                std::vector<uint16_t> words(bytes);
                for (uint32_t j = 0; j < bytes; ++j) {
                    words[j] = static_cast<uint16_t>(random());
                    rig.machine.memory.write16(mixer.accumulator_address() + 2 * j, words[j]);
                }
                if (stereo_shift) mixer.convert_stereo(mixer.half_address(0), frames);
                else mixer.convert_mono(mixer.half_address(0), frames);
                const auto out = rig.half_bytes(0, 0, frames);
                for (uint32_t j = 0; j < bytes; ++j) {
                    ASSERT_EQ(out[j], static_cast<uint8_t>(words[j] >> shift))
                        << "shift " << int{shift} << ", stereo shift " << int{stereo_shift} << ", " << frames << " frames, byte " << j;
                }
            }
        }
    }
}
