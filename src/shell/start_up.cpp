/*
 * Applies the start-up constants: one function writes them to the machine and driver, the other
 * works out a card's actual rate from its model alone.
 */
#include "shell/start_up.h"

#include "data/program_calls.h"
#include "output/detection.h"

namespace melovra {

void prepare_sound(SoundSystem& sound) {
    dos_resize_program_block(sound.machine, program_paragraphs);
    sound.driver.output_rate = wanted_output_rate;
    sound.driver.render_calls_per_second = wanted_render_calls_per_second;
}

uint16_t output_rate_of(platform::CardConfig::Model model) {
    return card_rate(wanted_output_rate, card_settings_for(platform::CardConfig{.model = model}).stereo_shift).output_rate;
}

}  // namespace melovra
