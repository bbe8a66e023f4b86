#include "compose/compile_score.h"

#include "compose/synth.h"

namespace melovra::compose {

TuneSpec compile_score(const Score& score) {
    TuneSpec spec;
    spec.title = score.title;
    spec.channels = score.channels;
    spec.orders = score.orders;
    for (const NamedPattern& p : score.patterns) spec.patterns.push_back(p.cells);
    for (const Instrument& instrument : score.instruments) {
        SynthSample sample = synthesize(instrument.recipe);
        spec.samples.at(instrument.number - 1u) = TuneSample{
            .name = instrument.name,
            .data = std::move(sample.data),
            .loop_start = sample.loop_start,
            .volume = instrument.recipe.volume,
            .finetune = 0,
        };
    }
    return spec;
}

}  // namespace melovra::compose
