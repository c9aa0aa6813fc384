// Replays the checked-in fuzzing corpus through the fuzzer's own harness, without libFuzzer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "game_fixture.h"

// Lists the corpus folder, reads each file as raw bytes and plays it through playFuzzInput, whose
// returned text must be empty for the input to pass.
class FuzzCorpusReplayTest : public GameTest {};

static std::vector<std::string> corpusFiles(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, which the test's ASSERT_FALSE turns into
    // a failure instead of a pass with nothing replayed.
    if (!dir) return files;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') files.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    // readdir promises no order; sorting makes the replay order the same on each machine.
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(FuzzCorpusReplayTest, EveryCorpusInputKeepsTheInvariants) {
    const std::string folder = std::string(TILTSHOT_TEST_SOURCE_DIR) + "/tests/fuzz_corpus";
    std::vector<std::string> files = corpusFiles(folder);
    ASSERT_FALSE(files.empty()) << "no corpus in " << folder;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(playFuzzInput(bytes.data(), bytes.size()), "") << file;
    }
}
