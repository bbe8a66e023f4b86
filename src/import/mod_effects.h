#pragma once
// One module cell's effect as a tune cell's: by what it does along the song,
// as the song walk saw the channel and the row when it first reached the cell.
#include <cstdint>
#include <string>
#include <vector>

#include "import/mod_format.h"
#include "import/mod_tally.h"
#include "import/mod_walk.h"
#include "music/effects.h"
#include "music/tune_format.h"

namespace melovra {

inline Cell with_effect(Cell c, Effect e, uint8_t param) {
    c.effect = letter(e);
    c.param = param;
    return c;
}

class Converter {
public:
    // `positions`: the tune's order position of each of the module's.
    Converter(Tally& tally, const std::vector<uint8_t>& positions) : tally_(tally), positions_(positions) {}

    // Sets the cell's effect from the module's effect nibble and parameter.
    // `context` is what the channel held when the song first reached the
    // cell, `visits` what the row was then; nothing for what the song never plays.
    // `octaves`: the channel plays a copy of its sample resampled by as many
    // (ModNote::octaves), so its pitch effects move a period that many
    // octaves away from the module's.
    void effect(Cell& cell, const ModCell& m, const ChannelContext* context, const RowVisits* visits, int8_t octaves);

private:
    void arpeggio(Cell& cell, uint8_t x, uint8_t y, const RowVisits* visits);
    void glide(Cell& cell, const ChannelContext* context, int8_t octaves, const std::string& what);
    void slide(Cell& cell, Effect e, unsigned amount, int8_t octaves, const std::string& what);
    void vibrato(Cell& cell, uint8_t param, int8_t octaves);
    void set(Cell& cell, Effect e, uint8_t param, const std::string& what, bool approximate);
    void volume_slide(Cell& cell, uint8_t up, uint8_t down, const std::string& what);
    void sample_offset(Cell& cell, const ModCell& m, const ChannelContext* context);

    Tally& tally_;
    const std::vector<uint8_t>& positions_;
};

}  // namespace melovra
