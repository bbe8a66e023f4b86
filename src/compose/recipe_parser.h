#pragma once
// The statements of an instrument block. Each statement is a keyword and a
// fixed number of arguments, so several may share a line:
//
//   instrument 2 "Snare"
//     base C-2 length 0.3 volume 64
//     layer sine hz 190 pitch 7 0.03 amp 0 0.12 0 0
//     layer noise level 0.8 bandpass 3500 q 0.9 amp 0 0.18 0 0
//   end
//
// `layer WAVE` opens a layer, `master` the section applied to the sum; the
// shaping statements (amp, lowpass, highpass, bandpass, q, sweep) act on the
// section opened last; before the first layer they shape the mix too.
#include <cstdint>
#include <vector>

#include "compose/recipe.h"
#include "compose/score_text.h"

namespace melovra::compose {

class RecipeParser {
public:
    RecipeParser(const ScoreText& text, uint8_t number);

    void statements(const std::vector<Token>& tokens);
    // The finished recipe, checked as a whole; `end` is where the block ends.
    Recipe finish(SourcePos end) const;

    // Parse state the statement table writes to.
    Recipe recipe;
    const ScoreText& text;
    Layer* layer = nullptr;     // the layer opened last
    Shaping* shaping = nullptr; // the layer's or the master section's shaping
};

}  // namespace melovra::compose
