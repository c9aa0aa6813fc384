// Where the sound files are looked for at start-up, and what the player is told when none has them.
#include "app/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/game_state.h"
#include "game_fixture.h"

namespace {

const char* const soundNames[] = {"fire.wav", "explosion.wav", "shield_down.wav", "shield_up.wav",
                                  "big_explosion.wav"};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void touch(const std::string& path) {
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    fclose(file);
}

}  // namespace

// Runs from an empty folder of its own with the audio device open on SDL's dummy driver.
class DataFolderTest : public GameTest {
protected:
    std::string startDir, emptyDir, partialDir;

    void SetUp() override {
        GameTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        startDir = cwd;
        char pattern[] = "/tmp/tiltshot-data-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        emptyDir = std::string(pattern) + "/empty";
        partialDir = std::string(pattern) + "/partial";
        ASSERT_EQ(mkdir(emptyDir.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(partialDir.c_str(), 0700), 0);
        unsetenv("TILTSHOT_DATA");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024), 0) << Mix_GetError();
    }

    void TearDown() override {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("TILTSHOT_DATA");
        EXPECT_EQ(chdir(startDir.c_str()), 0);
        for (const char* name : soundNames) remove((partialDir + "/" + name).c_str());
        rmdir(emptyDir.c_str());
        rmdir(partialDir.c_str());
        rmdir(emptyDir.substr(0, emptyDir.rfind('/')).c_str());
        GameTest::TearDown();
    }

    // findSoundFolder's choice and what it said on standard error.
    std::string find(std::string& said) {
        testing::internal::CaptureStderr();
        findSoundFolder();
        said = testing::internal::GetCapturedStderr();
        return game.soundFolder;
    }
};

TEST_F(DataFolderTest, CurrentFolderFirstThenTheInstalledOneThenBesideTheBinary) {
    char paths[8][4096];
    int count = dataFolderCandidates(paths, 8);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(paths[0], "") << "the current folder, as the game has always looked";
    EXPECT_EQ(paths[1][0], '/');
    EXPECT_TRUE(endsWith(paths[1], "/games/tiltshot")) << paths[1];
    // Beside this test's own binary: the installed layout seen from it, then data/.
    char binary[4096];
    ssize_t length = readlink("/proc/self/exe", binary, sizeof binary - 1);
    ASSERT_GT(length, 0);
    std::string binaryDir(binary, (size_t)length);
    binaryDir.resize(binaryDir.rfind('/'));
    EXPECT_EQ(std::string(paths[2]).rfind(binaryDir + "/", 0), 0u) << paths[2];
    EXPECT_TRUE(endsWith(paths[2], "/games/tiltshot")) << paths[2];
    EXPECT_EQ(std::string(paths[3]), binaryDir + "/data");
    EXPECT_EQ(dataFolderCandidates(paths, 2), 2) << "never more than there is room for";

    setenv("TILTSHOT_DATA", "/somewhere/else", 1);
    ASSERT_EQ(dataFolderCandidates(paths, 8), 1) << "the variable overrides every other place";
    EXPECT_STREQ(paths[0], "/somewhere/else");
}

TEST_F(DataFolderTest, AFolderHoldsTheSoundsOnlyWithAllFive) {
    EXPECT_TRUE(holdsSounds(TILTSHOT_TEST_DATA_DIR));
    EXPECT_FALSE(holdsSounds(emptyDir.c_str()));
    for (int i = 0; i < 4; i++) touch(partialDir + "/" + soundNames[i]);
    EXPECT_FALSE(holdsSounds(partialDir.c_str())) << "big_explosion.wav is missing";
    touch(partialDir + "/" + soundNames[4]);
    EXPECT_TRUE(holdsSounds(partialDir.c_str()));
}

TEST_F(DataFolderTest, TheFolderIsChosenOnceAndNoneFoundIsToldInOneLine) {
    std::string said;
    // Started where the sounds are: bare names, as always, and nothing said.
    ASSERT_EQ(chdir(TILTSHOT_TEST_DATA_DIR), 0);
    EXPECT_EQ(find(said), "");
    EXPECT_EQ(said, "");

    // From anywhere else, the variable's folder is taken.
    ASSERT_EQ(chdir(emptyDir.c_str()), 0);
    setenv("TILTSHOT_DATA", TILTSHOT_TEST_DATA_DIR, 1);
    EXPECT_EQ(find(said), TILTSHOT_TEST_DATA_DIR);
    EXPECT_EQ(said, "");

    // A folder without them: the game stays silent, saying where it looked, once.
    setenv("TILTSHOT_DATA", partialDir.c_str(), 1);
    EXPECT_EQ(find(said), "") << "a folder found earlier is not kept";
    EXPECT_EQ(said, "tiltshot: no sound files (fire.wav and four more) in " + partialDir + "; playing without sound\n");

    // A name too long to be a path: named by its two ends, with its length.
    std::string longName = "/tmp/" + std::string(4000, 'a') + std::string(1000, 'b') + "/end";
    setenv("TILTSHOT_DATA", longName.c_str(), 1);
    EXPECT_EQ(find(said), "");
    EXPECT_EQ(said, "tiltshot: no sound files (fire.wav and four more) in /tmp/" + std::string(55, 'a') + "..." +
                        std::string(26, 'b') + "/end (a name of 5009 characters, too long to open); playing "
                        "without sound\n");

    // With the audio device closed there is nothing to look for, and nothing is said.
    Mix_CloseAudio();
    setenv("TILTSHOT_DATA", TILTSHOT_TEST_DATA_DIR, 1);
    EXPECT_EQ(find(said), "");
    EXPECT_EQ(said, "");
}
