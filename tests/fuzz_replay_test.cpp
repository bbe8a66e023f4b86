// Every input that once crashed a fuzz target is kept under
// tests/fuzz/regressions/<target>/ and replayed here through the same entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_targets.h"
#include "support/files.h"

TEST(FuzzRegressions, EveryKeptInputRunsCleanThroughItsTarget) {
    const std::filesystem::path root = std::filesystem::path(MELOVRA_SOURCE_DIR) / "tests/fuzz/regressions";
    ASSERT_TRUE(std::filesystem::is_directory(root));
    for (const auto& dir : std::filesystem::directory_iterator(root)) {
        if (!dir.is_directory()) continue;
        const auto* target = melovra::fuzz::find_target(dir.path().filename().string());
        ASSERT_NE(target, nullptr) << "no fuzz target named " << dir.path().filename();
        for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
            SCOPED_TRACE(file.path().string());
            target->entry(melovra::test_support::read_bytes(file.path()));
        }
    }
}
