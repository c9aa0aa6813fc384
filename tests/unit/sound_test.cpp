// The sound ring and the sound files, heard through SDL's disk audio driver.
#include "audio/sound.h"
#include "app/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "game/bullet_pass.h"
#include "game/enemy_pass.h"
#include "game_fixture.h"

static const int mixerRate = 22050;         // the game's audio device, as start-up opens it
static const int mixerChannels = 2;
static const int bytesPerFrame = 4;         // 16-bit stereo
static const Uint32 captureTimeoutMs = 30000;
static const char* const soundNames[] = {"fire.wav", "explosion.wav", "shield_down.wav", "shield_up.wav",
                                         "big_explosion.wav"};

static std::string makeTempDir() {
    char pattern[] = "/tmp/tiltshot-sound-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

static long fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : -1;
}

static std::vector<Sint16> readSamples(const std::string& path) {
    std::vector<Sint16> samples;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return samples;
    Uint8 bytes[2];
    while (fread(bytes, 1, 2, file) == 2) samples.push_back((Sint16)(bytes[0] | bytes[1] << 8));
    fclose(file);
    return samples;
}

static int peakOf(const std::vector<Sint16>& samples) {
    int peak = 0;
    for (Sint16 s : samples) peak = std::max(peak, std::abs((int)s));
    return peak;
}

// Fires one volley through the weapon rule with fire held.
static void fireOneVolley() {
    startRunning(1000);
    game.player.firing = 1;
    game.updateWeapon();
}

// Opens the game's audio device on SDL's disk driver, which writes the mixed output to a file.
class SoundTest : public GameTest {
protected:
    std::string workDir;
    std::string capturePath;
    std::string startDir;
    bool audioOpen = false;

    void SetUp() override {
        GameTest::SetUp();
        workDir = makeTempDir();
        ASSERT_FALSE(workDir.empty());
        capturePath = workDir + "/capture.raw";
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        startDir = cwd;
    }

    void TearDown() override {
        closeAudio();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        EXPECT_EQ(chdir(startDir.c_str()), 0);
        remove(capturePath.c_str());
        rmdir((workDir + "/empty").c_str());
        rmdir(workDir.c_str());
        GameTest::TearDown();
    }

    // As start-up does, but on the disk driver; writes run about twice as fast as real time.
    void openAudio() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capturePath.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "20", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(mixerRate, AUDIO_S16LSB, mixerChannels, 1024), 0) << Mix_GetError();
        audioOpen = true;
    }

    void closeAudio() {
        if (!audioOpen) return;
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioOpen = false;
    }

    // Lets the mixer write the given seconds of output, then closes the device and reads it all.
    std::vector<Sint16> capture(double seconds) {
        long wanted = (long)(seconds * mixerRate) * bytesPerFrame;
        Uint32 start = SDL_GetTicks();
        while (fileSize(capturePath) < wanted && SDL_GetTicks() - start < captureTimeoutMs) SDL_Delay(10);
        EXPECT_GE(fileSize(capturePath), wanted) << "the disk driver wrote too little in time";
        closeAudio();
        return readSamples(capturePath);
    }
};

// The files are written in the device's own format, so the mixer plays them unconverted.
TEST_F(SoundTest, EverySoundFileLoadsInTheMixerFormatWithItsIntendedLengthAndLevel) {
    struct Expected {
        const char* name;
        double minSeconds, maxSeconds;
    } const table[] = {
        {"fire.wav", 0.05, 0.15},  // short enough that volleys 0.07 s apart stay clean
        {"explosion.wav", 0.3, 1.0},
        {"shield_down.wav", 0.3, 0.8},
        {"shield_up.wav", 0.3, 0.8},
        {"big_explosion.wav", 1.5, 3.0},
    };
    openAudio();
    SDL_PauseAudio(1);
    double loudest = -100, quietest = 0;
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        SDL_AudioSpec format;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        ASSERT_NE(SDL_LoadWAV(e.name, &format, &buffer, &length), nullptr) << SDL_GetError();
        SDL_FreeWAV(buffer);
        EXPECT_EQ(format.freq, mixerRate);
        EXPECT_EQ(format.format, AUDIO_S16LSB);
        EXPECT_EQ(format.channels, mixerChannels);

        Mix_Chunk* chunk = Mix_LoadWAV(e.name);
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        EXPECT_EQ(chunk->alen, length) << "the mixer converted the file";
        double seconds = (double)chunk->alen / bytesPerFrame / mixerRate;
        EXPECT_GE(seconds, e.minSeconds);
        EXPECT_LE(seconds, e.maxSeconds);

        std::vector<Sint16> samples((Sint16*)chunk->abuf, (Sint16*)(chunk->abuf + chunk->alen));
        double peakDb = 20 * log10(peakOf(samples) / 32768.0);
        EXPECT_NEAR(peakDb, -1.0, 0.5) << "peaks near -1 dBFS, never clipping";
        // Faded in and out: no click at either end.
        EXPECT_LT(std::abs((int)samples.front()), 500);
        EXPECT_LT(std::abs((int)samples.back()), 500);

        // Loudness as the loudest 50 ms stretch.
        const size_t window = mixerRate / 20 * mixerChannels;
        double best = 0;
        for (size_t at = 0; at + window <= samples.size(); at += window / 4) {
            double sum = 0;
            for (size_t i = at; i < at + window; i++) sum += (double)samples[i] * samples[i];
            best = std::max(best, sum / window);
        }
        double loudnessDb = 10 * log10(best / (32768.0 * 32768.0));
        loudest = std::max(loudest, loudnessDb);
        quietest = std::min(quietest, loudnessDb);
        Mix_FreeChunk(chunk);
    }
    EXPECT_LT(loudest - quietest, 4.0) << "one effect drowns the others";
}

TEST_F(SoundTest, AVolleyIsHeardInTheMixedOutput) {
    openAudio();
    fireOneVolley();
    ASSERT_TRUE(game.bullets[0].active);
    EXPECT_NE(game.soundChunks[1], nullptr);
    std::vector<Sint16> out = capture(1.0);
    EXPECT_GT(peakOf(out), 8000);
}

// Each game event plays its own files, in order; identified by the decoded sound.
TEST_F(SoundTest, GameEventsPlayTheirSounds) {
    struct Case {
        const char* event;
        std::function<void()> happen;
        std::vector<std::string> heard;
    } const cases[] = {
        {"a volley of three bullets",
         [] {
             game.player.bulletCount = 3;
             fireOneVolley();
         },
         {"fire.wav"}},
        {"an enemy shot",
         [] {
             game.level = 1;
             GameState::Enemy& e = game.enemies[0];
             e.active = 1;
             e.position[0] = 0.5f;
             game.enemiesLeft = 1;
             GameState::Bullet& b = game.bullets[0];
             b.active = 1;
             b.position[0] = 0.45f;
             b.velocity[0] = b.speed = 2.0f;
             game.frameTime = 0.05f;
             moveBullets();
         },
         {"explosion.wav"}},
        {"a ram absorbed by the shield",
         [] {
             game.player.shield = 1;
             game.enemies[0].active = 1;
             game.enemiesLeft = 1;
             moveEnemies();
         },
         {"shield_down.wav", "explosion.wav"}},
        {"a ram without shield",
         [] {
             game.enemies[0].active = 1;
             moveEnemies();
         },
         {"big_explosion.wav"}},
        {"a shield upgrade", [] { game.applyUpgrade(Shield, 0.5f); }, {"shield_up.wav"}},
        {"another upgrade", [] { game.applyUpgrade(ExtraLife, 0.5f); }, {}},
    };
    openAudio();
    SDL_PauseAudio(1);  // nothing needs to be heard here
    std::vector<Mix_Chunk*> known;
    for (const char* name : soundNames) {
        known.push_back(Mix_LoadWAV(name));
        ASSERT_NE(known.back(), nullptr) << name;
    }
    auto nameOf = [&](const Mix_Chunk* chunk) -> std::string {
        if (!chunk) return "(nothing)";
        for (size_t k = 0; k < known.size(); k++)
            if (known[k]->alen == chunk->alen && memcmp(known[k]->abuf, chunk->abuf, chunk->alen) == 0)
                return soundNames[k];
        return "(unknown)";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        resetGame();
        c.happen();
        std::vector<std::string> heard;
        for (int slot = 1; slot <= game.soundIndex; slot++) heard.push_back(nameOf(game.soundChunks[slot]));
        EXPECT_EQ(heard, c.heard);
    }
    for (Mix_Chunk* chunk : known) Mix_FreeChunk(chunk);
}

TEST_F(SoundTest, RingStartsAtSlotOneAndWrapsToSlotZeroOnTheThirtiethPlay) {
    openAudio();
    SDL_PauseAudio(1);
    playSound("fire.wav");
    EXPECT_EQ(game.soundIndex, 1);
    EXPECT_NE(game.soundChunks[1], nullptr);
    EXPECT_EQ(game.soundChunks[0], nullptr);
    for (int play = 2; play <= 29; play++) playSound("fire.wav");
    EXPECT_EQ(game.soundChunks[0], nullptr);
    playSound("fire.wav");
    EXPECT_EQ(game.soundIndex, 0);
    EXPECT_NE(game.soundChunks[0], nullptr);
    // Two plays of one file are two loads, held in two slots.
    EXPECT_NE(game.soundChunks[0], game.soundChunks[29]);
}

// A chunk is freed when its slot comes round again, and freeing it stops its sound.
TEST_F(SoundTest, TheThirtyFirstPlayFreesTheFirstChunkAndCutsItsSoundOff) {
    openAudio();
    SDL_PauseAudio(1);  // holds every channel where it is: only a free can stop one
    playSound("big_explosion.wav");
    int channel = -1;
    for (int c = 0; c < MIX_CHANNELS; c++)
        if (Mix_Playing(c) && Mix_GetChunk(c) == game.soundChunks[1]) channel = c;
    ASSERT_GE(channel, 0) << "the first sound never started";
    // Plays 2 to 30 of a file that is not there: they take slots, not channels.
    for (int play = 2; play <= 30; play++) playSound("no_such_sound.wav");
    EXPECT_EQ(Mix_Playing(channel), 1) << "a play within 30 cut off the first sound";
    EXPECT_NE(game.soundChunks[1], nullptr);
    playSound("no_such_sound.wav");
    EXPECT_EQ(game.soundIndex, 1);
    EXPECT_EQ(Mix_Playing(channel), 0) << "the first chunk is still playing, so it was not freed";
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(game.soundChunks[1], nullptr);
}

TEST_F(SoundTest, AMissingSoundFileLeavesFiringSilentAndOtherwiseUnchanged) {
    // The reference: the same volley where the files are.
    fireOneVolley();
    const float energyAfter = game.player.energy, shotTime = game.player.lastShotTime;
    const GameState::Bullet fired = game.bullets[0];

    ASSERT_EQ(mkdir((workDir + "/empty").c_str(), 0700), 0);
    ASSERT_EQ(chdir((workDir + "/empty").c_str()), 0);
    openAudio();
    resetGame();
    fireOneVolley();
    EXPECT_EQ(game.soundIndex, 1);
    EXPECT_EQ(game.soundChunks[1], nullptr);
    EXPECT_EQ(game.bullets[0].active, 1);
    EXPECT_EQ(memcmp(&game.bullets[0], &fired, sizeof fired), 0);
    EXPECT_EQ(game.player.energy, energyAfter);
    EXPECT_EQ(game.player.lastShotTime, shotTime);
    EXPECT_EQ(game.bulletIndex, 1);
    EXPECT_EQ(peakOf(capture(0.5)), 0);
}

TEST_F(SoundTest, WithoutAnAudioDeviceEveryPlayIsSilentAndHarmless) {
    ASSERT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "a device is open";
    fireOneVolley();
    EXPECT_EQ(game.bullets[0].active, 1);
    game.applyUpgrade(Shield, 0.5f);
    EXPECT_FLOAT_EQ(game.player.shield, 0.5f);
    game.killPlayer();
    EXPECT_EQ(game.player.dying, 1);
    // Round the ring more than once: every slot stays empty and nothing is freed twice.
    for (int play = 0; play < 2 * soundRingSize; play++) playSound(soundNames[play % 5]);
    for (Mix_Chunk* chunk : game.soundChunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(game.soundIndex, (3 + 2 * soundRingSize) % soundRingSize);
}

TEST_F(SoundTest, SoundsFoundAtStartUpAreHeardFromAnyCurrentFolder) {
    ASSERT_EQ(mkdir((workDir + "/empty").c_str(), 0700), 0);
    ASSERT_EQ(chdir((workDir + "/empty").c_str()), 0);
    openAudio();
    setenv("TILTSHOT_DATA", TILTSHOT_TEST_DATA_DIR, 1);
    findSoundFolder();
    unsetenv("TILTSHOT_DATA");
    ASSERT_STREQ(game.soundFolder, TILTSHOT_TEST_DATA_DIR);
    fireOneVolley();
    EXPECT_NE(game.soundChunks[1], nullptr);
    EXPECT_GT(peakOf(capture(1.0)), 8000);
}

// A WAV file's header fields, written as given: a test may make any of them wrong.
struct WavFields {
    int tag = 1;  // PCM
    int channels = 1;
    long rate = 22050;
    int bitsPerSample = 16;
    int blockAlign = -1;       // -1: channels times bytes per sample
    long declaredData = -1;    // the data chunk's size field; -1: the bytes really written
    long writtenData = 4410;   // bytes of samples in the file
    bool riff = true;
};

static std::string writeWav(const std::string& path, const WavFields& f) {
    std::string bytes;
    auto put = [&](unsigned long value, int count) {
        for (int i = 0; i < count; i++) bytes += (char)(value >> (8 * i) & 0xFF);
    };
    int blockAlign = f.blockAlign >= 0 ? f.blockAlign : f.channels * ((f.bitsPerSample + 7) / 8);
    long declared = f.declaredData >= 0 ? f.declaredData : f.writtenData;
    bytes += f.riff ? "RIFF" : "RIFX";
    put(36 + declared, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(f.tag, 2);
    put(f.channels, 2);
    put(f.rate, 4);
    put(f.rate * blockAlign, 4);
    put(blockAlign, 2);
    put(f.bitsPerSample, 2);
    bytes += "data";
    put(declared, 4);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return "";
    fwrite(bytes.data(), 1, bytes.size(), file);
    // A quiet tone's worth of bytes; only their count matters here.
    std::vector<char> samples(1 << 16, 1);
    for (long left = f.writtenData; left > 0; left -= (long)samples.size())
        fwrite(samples.data(), 1, std::min(left, (long)samples.size()), file);
    fclose(file);
    return path;
}

// Headers the classic SDL 1.2 crashed on or that cost a frame and memory are refused before the
// mixer sees them, silently; the game plays on and a sound file the mixer can take still loads.
TEST_F(SoundTest, BrokenOrHugeSoundFilesAreRefusedAndGoodOnesStillPlay) {
    auto with = [](auto change) {
        WavFields f;
        change(f);
        return f;
    };
    struct Case {
        const char* what;
        WavFields fields;
        bool loads;
    } const cases[] = {
        {"a plain 16-bit mono file", WavFields{}, true},
        {"8 kHz 8-bit, converted for the device", with([](WavFields& f) { f.rate = 8000, f.bitsPerSample = 8; }), true},
        {"5.1 channels at 48 kHz", with([](WavFields& f) { f.channels = 6, f.rate = 48000; }), true},
        {"0 channels", with([](WavFields& f) { f.channels = 0, f.blockAlign = 2; }), false},
        {"0 Hz", with([](WavFields& f) { f.rate = 0; }), false},
        {"100 Hz", with([](WavFields& f) { f.rate = 100; }), false},
        {"50 MHz", with([](WavFields& f) { f.rate = 50000000; }), false},
        {"65535 channels", with([](WavFields& f) { f.channels = 65535, f.blockAlign = 2; }), false},
        {"0 bits per sample", with([](WavFields& f) { f.bitsPerSample = 0, f.blockAlign = 2; }), false},
        {"block size that is not a frame's", with([](WavFields& f) { f.blockAlign = 3; }), false},
        {"data larger than the file", with([](WavFields& f) { f.declaredData = 0x7FFFFFF0; }), false},
        {"data size at its 32-bit maximum", with([](WavFields& f) { f.declaredData = 0xFFFFFFFF; }), false},
        {"file cut short in its samples", with([](WavFields& f) { f.declaredData = 4410, f.writtenData = 1000; }),
         false},
        {"not a RIFF file", with([](WavFields& f) { f.riff = false; }), false},
        {"a file over 16 MB", with([](WavFields& f) { f.rate = 44100, f.channels = 2, f.writtenData = 17 << 20; }),
         false},
        {"16 MB that would decode to far more",
         with([](WavFields& f) { f.rate = 8000, f.bitsPerSample = 8, f.writtenData = 15 << 20; }), false},
    };
    openAudio();
    SDL_PauseAudio(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeWav(workDir + "/sound.wav", c.fields);
        ASSERT_FALSE(path.empty());
        resetGame();
        playSound(path.c_str());
        EXPECT_EQ(game.soundChunks[1] != nullptr, c.loads);
        remove(path.c_str());
    }
    // A file cut short anywhere in its 44-byte header.
    for (off_t length : {0, 4, 12, 20, 35, 43}) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        std::string path = writeWav(workDir + "/cut.wav", WavFields{});
        ASSERT_EQ(truncate(path.c_str(), length), 0);
        resetGame();
        playSound(path.c_str());
        EXPECT_EQ(game.soundChunks[1], nullptr);
        remove(path.c_str());
    }
    // The game's own sound after all that: still loaded and heard, in a capture started afresh
    // (the paused device has been writing silence all along).
    resetGame();
    closeAudio();
    remove(capturePath.c_str());
    openAudio();
    playSound("fire.wav");
    EXPECT_NE(game.soundChunks[1], nullptr);
    EXPECT_GT(peakOf(capture(0.5)), 8000);
}
