// Every shell example of the README and of the pages under docs/, run
// exactly as written, so none can drift from what the program and the
// command do. Each ```sh block runs as a
// bash script with history expansion on, as an interactive shell has it (an
// unquoted "!" fails there), and must exit 0. The scratch directory it runs
// in holds what the examples take for granted: `melovra` on PATH,
// build/release as this build's folder and TUNE.QSX, a small tune. A block
// right after the line "<!-- not run by the README test: REASON -->" is
// left out (a window, the tests themselves, tools this build lacks).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "music/tune_writer.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tune_fixture.h"

namespace {

namespace fs = std::filesystem;
using melovra::test_support::shell_quoted;
using melovra::test_support::TempDir;

const std::string not_run = "<!-- not run by the README test: ";

struct Example {
    std::string page;  // README.md, docs/NAME.md
    size_t line;       // of the opening fence, counted from 1
    std::string script;
    bool run = true;
};

std::vector<Example> shell_examples(const std::string& page, const std::string& text) {
    std::vector<Example> examples;
    std::istringstream in(text);
    std::string line, previous;
    std::optional<Example> open;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (open) {
            if (line == "```") {
                examples.push_back(*open);
                open.reset();
            } else {
                open->script += line + "\n";
            }
        } else if (line == "```sh") {
            const bool marked = previous.rfind(not_run, 0) == 0 && previous.size() > not_run.size() + 4 && previous.ends_with(" -->");
            open = Example{page, number, "", !marked};
        }
        previous = line;
    }
    EXPECT_FALSE(open) << "a ```sh block of " << page << " is never closed";
    return examples;
}

const fs::path source_dir(MELOVRA_SOURCE_DIR);

// README.md, then the pages of docs/ in name order, relative to the source.
std::vector<std::string> documentation_pages() {
    std::vector<std::string> docs;
    for (const auto& entry : fs::directory_iterator(source_dir / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            docs.push_back("docs/" + entry.path().filename().string());
    std::sort(docs.begin(), docs.end());
    docs.insert(docs.begin(), "README.md");
    return docs;
}

std::vector<Example> every_shell_example() {
    std::vector<Example> examples;
    for (const std::string& page : documentation_pages()) {
        auto found = shell_examples(page, melovra::test_support::read_text(source_dir / page));
        examples.insert(examples.end(), found.begin(), found.end());
    }
    return examples;
}

// The targets of the page's Markdown links and images, `](TARGET)`, with
// any #anchor cut off; web addresses and links within the page left out.
std::vector<std::string> local_link_targets(const std::string& text) {
    std::vector<std::string> targets;
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        const size_t end = text.find(')', at);
        if (end == std::string::npos) break;
        std::string target = text.substr(at + 2, end - at - 2);
        target = target.substr(0, target.find('#'));
        if (target.empty() || target.find("://") != std::string::npos) continue;
        targets.push_back(target);
    }
    return targets;
}

TEST(Readme, EveryShellExampleRunsAsWritten) {
    const auto examples = every_shell_example();
    const TempDir dir;
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "build");
    fs::create_symlink(MELOVRA_TOOL_PATH, dir.path() / "bin" / "melovra");
    fs::create_symlink(MELOVRA_BUILD_DIR, dir.path() / "build" / "release");
    melovra::test_support::write_bytes(dir.path() / "TUNE.QSX", melovra::write_tune(melovra::test_support::blank_tune("README", 4, {0})));

    size_t ran = 0;
    for (const Example& example : examples) {
        if (!example.run) continue;
        ++ran;
        const auto script = dir.path() / "example.sh", out = dir.path() / "out", err = dir.path() / "err";
        melovra::test_support::write_text(script, "set -e -o pipefail -o history -o histexpand\n" + example.script);
        std::string command = "cd " + shell_quoted(dir.path().string()) + " && env";
        for (const char* name : {"BLASTER", "MELOVRA_HOST", "MELOVRA_KEYS", "MELOVRA_WAV", "MELOVRA_SHOTS", "MELOVRA_EMM", "MELOVRA_MEMORY_KB",
                                 "MELOVRA_MAX_SECONDS"})
            command += std::string(" -u ") + name;
        command += " PATH=" + shell_quoted((dir.path() / "bin").string() + ":" + std::getenv("PATH"));
        command += " bash --norc --noprofile example.sh >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        const std::string errors = melovra::test_support::read_text(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << example.page << " line " << example.line << ":\n"
                                                                   << example.script << "stderr:\n"
                                                                   << errors;
        EXPECT_EQ(errors.find("event not found"), std::string::npos)
            << example.page << " line " << example.line << ":\n"
            << example.script << errors;
    }
    EXPECT_GE(ran, 4u) << "the examples of README.md and docs/ were not found";
}

// A link that leads nowhere is what a reader meets first when a page moves.
TEST(Readme, EveryLinkOfTheDocumentationLeadsToAFile) {
    size_t links = 0;
    for (const std::string& page : documentation_pages()) {
        const fs::path folder = (source_dir / page).parent_path();
        for (const std::string& target : local_link_targets(melovra::test_support::read_text(source_dir / page))) {
            ++links;
            EXPECT_TRUE(fs::is_regular_file(folder / target))
                << page << " links to " << target << ", which is not there";
        }
    }
    EXPECT_GE(links, 10u) << "the documentation's links were not found";
}

}  // namespace
