/*
 * Builds a tune from a parsed score: title, channels, orders and patterns are copied, and each
 * instrument's recipe is synthesized into a sample.
 */
#include "compose/compile_score.h"

#include "compose/synth.h"

namespace melovra::compose {

TuneSpec compile_score(const Score& score) {
    TuneSpec tune;
    tune.title = score.title;
    tune.channels = score.channels;
    tune.orders = score.orders;
    for (const NamedPattern& p : score.patterns) tune.patterns.push_back(p.cells);
    for (const Instrument& instrument : score.instruments) {
        SynthSample sample = synthesize(instrument.recipe);
        // Instrument 1 goes to index 0; a number beyond the slots makes at() throw.
        tune.samples.at(instrument.number - 1u) = TuneSample{
            .name = instrument.name,
            .data = std::move(sample.data),
            .loop_start = sample.loop_start,
            .volume = instrument.recipe.volume,
            .finetune = 0,
            .loop_end = sample.loop_end,
        };
    }
    return tune;
}

}  // namespace melovra::compose
