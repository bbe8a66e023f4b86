/*
 * Builds picture blocks from records of known bytes, sets them among filler bytes as a program
 * file would hold them, and checks that they can be found, read and rewritten in place. A plain
 * block passes through stored_picture_block to become what lies in the file; find_picture_block
 * gives its offset, which read_picture_block and write_picture_block then need. Files with no
 * whole block, with two, or with a changed record count must end in PictureBlockError. The last
 * test does the same reading on the built program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "data/picture_block.h"
#include "render/picture_block_writer.h"
#include "support/files.h"

using namespace melovra;

namespace {

// Four records, each of one byte value, so a record read from the wrong
// slot shows.
struct FourRecords {
    std::array<std::vector<uint8_t>, picture_count> bytes;
    explicit FourRecords(uint8_t first) {
        for (size_t i = 0; i < picture_count; ++i)
            bytes[i].assign(picture_layout::record_size, static_cast<uint8_t>(first + i));
    }
    // The views point into bytes and own nothing, so this object must outlive them. A temporary
    // such as FourRecords(7) lasts to the end of its full expression, long enough for
    // plain_picture_block to build its vector.
    PictureRecords views() const {
        const auto view = [&](size_t i) { return PictureRecordView(bytes[i].data(), picture_layout::record_size); };
        return {view(0), view(1), view(2), view(3)};
    }
};

// A program file: some bytes, the stored block, some more.
std::vector<uint8_t> file_with(const std::vector<uint8_t>& stored, size_t before = 1000, size_t after = 333) {
    // The filler differs before and after the block, so a write that strays over either edge
    // shows, and on which side.
    std::vector<uint8_t> file(before, 0x90);
    file.insert(file.end(), stored.begin(), stored.end());
    file.insert(file.end(), after, 0xCC);
    return file;
}

// Copies record i out, so the result stays good when plain is a temporary. The span takes its size
// on trust: plain must hold at least picture_block::size bytes.
std::vector<uint8_t> records_in(const std::vector<uint8_t>& plain, size_t i) {
    const auto r =
        picture_block::records_of(std::span<const uint8_t, picture_block::size>(plain.data(), picture_block::size))[i];
    return {r.begin(), r.end()};
}

}  // namespace

TEST(PictureBlock, IsFoundReadAndRewrittenWhereItLies) {
    // The fill values do not overlap, 1 to 4 against 0x41 to 0x44, so a record left over from
    // before the rewrite cannot pass for a new one.
    const FourRecords shipped(1), own(0x41);
    std::vector<uint8_t> file = file_with(stored_picture_block(plain_picture_block(shipped.views())));
    const size_t at = find_picture_block(file);
    EXPECT_EQ(at, 1000u);
    for (size_t i = 0; i < picture_count; ++i)
        EXPECT_EQ(records_in(read_picture_block(file, at), i), shipped.bytes[i]) << "record " << i;

    const size_t size = file.size();
    write_picture_block(file, at, plain_picture_block(own.views()));
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(find_picture_block(file), at);
    for (size_t i = 0; i < picture_count; ++i)
        EXPECT_EQ(records_in(read_picture_block(file, at), i), own.bytes[i]) << "record " << i;
    EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 1000, [](uint8_t b) { return b == 0x90; }));
    EXPECT_TRUE(std::all_of(file.end() - 333, file.end(), [](uint8_t b) { return b == 0xCC; }));
}

// The optimiser of the page's program drops runs of zero bytes from its
// data; black pictures must still be stored without one.
TEST(PictureBlock, StoresBlackPicturesWithoutARunOfZeroBytes) {
    std::vector<uint8_t> zeros(picture_layout::record_size, 0);
    const PictureRecordView z(zeros.data(), picture_layout::record_size);
    const std::vector<uint8_t> stored = stored_picture_block(plain_picture_block({z, z, z, z}));
    size_t longest = 0, run = 0;
    // The inner assignment updates run before max compares it: bytes 0, 0, 5, 0 give runs 1, 2, 0,
    // 1 and a longest of 2.
    for (const uint8_t b : stored) longest = std::max(longest, run = b == 0 ? run + 1 : 0);
    EXPECT_LE(longest, 3u);
}

TEST(PictureBlock, RefusesAFileWithoutExactlyOneWholeBlock) {
    const std::vector<uint8_t> stored = stored_picture_block(plain_picture_block(FourRecords(7).views()));
    std::vector<uint8_t> two = file_with(stored);
    // The second copy follows the first one's 333 filler bytes and ends the file, so both blocks
    // are whole and apart.
    two.insert(two.end(), stored.begin(), stored.end());
    std::vector<uint8_t> cut = file_with(stored, 10, 0);
    // With no filler after it the block ends the file, so dropping one byte takes the block's own
    // last byte.
    cut.resize(cut.size() - 1);
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        std::string message;
    };
    const Case cases[] = {
        {"no block", std::vector<uint8_t>(300000, 0), "no whole picture block"},
        {"cut inside its end mark", cut, "no whole picture block"},
        {"two blocks", two, "2 picture blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            find_picture_block(c.file);
            // Reached only if the call returned. An exception of another type is not caught here
            // and fails the test through the framework.
            ADD_FAILURE() << "found a block";
        } catch (const PictureBlockError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PictureBlock, RefusesAHeaderItDoesNotKnow) {
    std::vector<uint8_t> plain = plain_picture_block(FourRecords(3).views());
    // Changed in the plain block, before it is stored, so that the stored form is made from the
    // wrong count as it would be from a right one.
    plain[picture_block::record_count_offset] = 5;
    const std::vector<uint8_t> file = file_with(stored_picture_block(plain));
    EXPECT_THROW(read_picture_block(file, find_picture_block(file)), PictureBlockError);
}

// The program file the build makes holds one block, and it is what the
// program shows.
TEST(PictureBlock, TheBuiltProgramHoldsTheRecordsItShows) {
    const std::vector<uint8_t> program = test_support::read_bytes(MELOVRA_BUILD_DIR "/MELOVRA!.EXE");
    const std::vector<uint8_t> plain = read_picture_block(program, find_picture_block(program));
    for (size_t i = 0; i < picture_count; ++i) {
        const auto shown = embedded_pictures()[i];
        EXPECT_EQ(records_in(plain, i), std::vector<uint8_t>(shown.begin(), shown.end())) << "record " << i;
    }
}
