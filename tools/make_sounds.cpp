// Synthesises the game's five sound effects as 22050 Hz, 16-bit stereo WAV files:
// the mixer's own format, so nothing is resampled when they are played.
// Usage: make_sounds <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static const int sampleRate = 22050;            // samples per second
static const int channelCount = 2;
static const int bitsPerSample = 16;
static const double peakLevel = 0.8913;         // -1 dBFS: every file peaks here, none clips
static const double edgeFadeIn = 0.002;         // seconds; no click at the start
static const double pi = 3.141592653589793;
static const double twoPi = 2 * pi;
static const double bandLimit = 9000;           // Hz; harmonics above this would alias

struct Stereo {
    std::vector<double> left, right;
    explicit Stereo(double seconds) : left((size_t)(seconds * sampleRate)), right(left.size()) {}
    size_t size() const { return left.size(); }
};

// White noise from a fixed-seed xorshift, so every build writes the same bytes.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    // A uniform value from -1 to 1.
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483647.5 - 1.0;
    }
};

// One-pole low-pass; the cutoff may move from sample to sample.
struct LowPass {
    double y = 0;
    double step(double x, double cutoffHz) {
        y += (1 - exp(-twoPi * cutoffHz / sampleRate)) * (x - y);
        return y;
    }
};

// An oscillator whose frequency may glide; keeps its phase continuous.
struct Oscillator {
    double phase = 0;  // radians
    double step(double frequencyHz) {
        double now = phase;
        phase = fmod(phase + twoPi * frequencyHz / sampleRate, twoPi);
        return now;
    }
};

// Exponential glide from one value to another over the given time.
static double glide(double from, double to, double t, double seconds) {
    return from * pow(to / from, std::min(t / seconds, 1.0));
}

// Linear fade at both ends of a sound, so it neither starts nor stops with a click.
static double edgeFade(size_t i, size_t n, double fadeOutSeconds) {
    double t = (double)i / sampleRate, left = (double)(n - 1 - i) / sampleRate;
    return std::min(1.0, std::min(t / edgeFadeIn, left / fadeOutSeconds));
}

// Band-limited pulse wave of the given duty cycle: thinner and more nasal than a square.
static double pulse(double phase, double frequencyHz, double duty) {
    double sum = 0;
    for (int k = 1; k * frequencyHz < bandLimit; k++) sum += sin(pi * k * duty) * cos(k * phase) / k;
    return sum * 2 / pi;
}

// Band-limited sawtooth: every harmonic up to the band limit.
static double sawtooth(double phase, double frequencyHz) {
    double sum = 0;
    for (int k = 1; k * frequencyHz < bandLimit; k++) sum += sin(k * phase) / k;
    return sum * 2 / pi;
}

// Firing: a short bright laser chirp falling from high to mid, gone before the next volley.
static Stereo makeFire() {
    const double length = 0.12, startHz = 2600, endHz = 420, duty = 0.4, fadeOut = 0.012;
    const double decay = 0.032;    // at the next volley, 0.07 s on, the chirp is down to a tenth
    const double detune = 1.012;   // the right voice's pitch against the left's
    Stereo s(length);
    Oscillator left, right;
    for (size_t i = 0; i < s.size(); i++) {
        double t = (double)i / sampleRate, f = glide(startHz, endHz, t, length);
        double envelope = exp(-t / decay) * edgeFade(i, s.size(), fadeOut);
        // The right voice slightly detuned gives the zap some width.
        s.left[i] = envelope * pulse(left.step(f), f, duty);
        s.right[i] = envelope * pulse(right.step(f * detune), f * detune, duty);
    }
    return s;
}

// An enemy's explosion: a noise burst whose brightness and level fall away fast, over a short thump.
static Stereo makeExplosion() {
    const double length = 0.6, decay = 0.11, fadeOut = 0.05;
    const double brightHz = 7000, dullHz = 250, darkenTime = 0.35;   // the noise's cutoff glide
    const double noiseGain = 2.5;                                     // the filtered noise is quiet
    const double thumpLevel = 0.8, thumpDecay = 0.06, thumpFromHz = 110, thumpToHz = 45, thumpGlide = 0.15;
    Stereo s(length);
    Noise noiseLeft(0x2545F491u), noiseRight(0x9E3779B9u);
    LowPass filterLeft, filterRight;
    Oscillator thump;
    for (size_t i = 0; i < s.size(); i++) {
        double t = (double)i / sampleRate, fade = edgeFade(i, s.size(), fadeOut);
        double cutoff = glide(brightHz, dullHz, t, darkenTime);
        double burst = noiseGain * exp(-t / decay) * fade;
        double fThump = glide(thumpFromHz, thumpToHz, t, thumpGlide);
        double low = thumpLevel * exp(-t / thumpDecay) * sin(thump.step(fThump)) * fade;
        // Two noise streams: the burst fills both sides rather than sitting in the middle.
        s.left[i] = burst * filterLeft.step(noiseLeft.next(), cutoff) + low;
        s.right[i] = burst * filterRight.step(noiseRight.next(), cutoff) + low;
    }
    return s;
}

// The ship's destruction: a crack, then a long deep rumble that surges and dies away.
static Stereo makeBigExplosion() {
    const double length = 2.2, fadeOut = 0.3;
    const double rumbleGain = 6, rumbleAttack = 0.015, rumbleDecay = 0.7;
    const double rumbleFromHz = 500, rumbleToHz = 110, rumbleGlide = 1.2;  // the rumble darkens
    const double wanderDepth = 6, wanderHz = 6;                              // slow surges of its level
    const double crackLevel = 0.6, crackDecay = 0.05, crackHz = 5000;
    const double subLevel = 0.5, subDecay = 0.9, subFromHz = 70, subToHz = 32, subGlide = 1.5;
    Stereo s(length);
    Noise noiseLeft(0x68E31DA4u), noiseRight(0xB5297A4Du), surgeNoise(0x1B56C4E9u);
    LowPass lowLeft1, lowLeft2, lowRight1, lowRight2, crackLeft, crackRight, surge;
    Oscillator sub;
    for (size_t i = 0; i < s.size(); i++) {
        double t = (double)i / sampleRate;
        double fade = edgeFade(i, s.size(), fadeOut);
        double wander = 1 + wanderDepth * surge.step(surgeNoise.next(), wanderHz);
        double rumbleCutoff = glide(rumbleFromHz, rumbleToHz, t, rumbleGlide);
        double rumble = rumbleGain * exp(-t / rumbleDecay) * std::min(1.0, t / rumbleAttack) * wander;
        double crack = crackLevel * exp(-t / crackDecay);
        double f = glide(subFromHz, subToHz, t, subGlide);
        double deep = subLevel * exp(-t / subDecay) * sin(sub.step(f));
        // Two low-pass stages: a steeper slope, so the rumble stays deep.
        double l = lowLeft2.step(lowLeft1.step(noiseLeft.next(), rumbleCutoff), rumbleCutoff);
        double r = lowRight2.step(lowRight1.step(noiseRight.next(), rumbleCutoff), rumbleCutoff);
        s.left[i] = fade * (rumble * l + crack * crackLeft.step(noiseLeft.next(), crackHz) + deep);
        s.right[i] = fade * (rumble * r + crack * crackRight.step(noiseRight.next(), crackHz) + deep);
    }
    return s;
}

// The shield going up: a rising, shimmering sweep with a fifth above it.
static Stereo makeShieldUp() {
    const double length = 0.5, startHz = 280, endHz = 1300, attack = 0.03, fadeOut = 0.08;
    const double shimmerHz = 16, shimmerDepth = 0.3, fifth = 1.5;
    Stereo s(length);
    Oscillator rootVoice, fifthVoice;
    for (size_t i = 0; i < s.size(); i++) {
        double t = (double)i / sampleRate, f = glide(startHz, endHz, t, length);
        double shimmer = 1 - shimmerDepth * (0.5 + 0.5 * sin(twoPi * shimmerHz * t));
        double envelope = std::min(1.0, t / attack) * shimmer * edgeFade(i, s.size(), fadeOut);
        double a = rootVoice.step(f), b = fifthVoice.step(f * fifth);
        double tone = sin(a) + 0.35 * sin(2 * a) + 0.15 * sin(3 * a);
        double over = sin(b) + 0.35 * sin(2 * b);
        // The fifth leans right, the root left.
        s.left[i] = envelope * (tone + 0.35 * over);
        s.right[i] = envelope * (0.8 * tone + 0.55 * over);
    }
    return s;
}

// The shield taking a hit: a buzzing sawtooth falling away, chopped at a low rate.
static Stereo makeShieldDown() {
    const double length = 0.45, startHz = 900, endHz = 110, decay = 0.3, fadeOut = 0.04;
    const double buzzHz = 32, buzzDepth = 0.45, buzzEdge = 4;  // the chop: its rate, depth and hardness
    const double detune = 0.985;                               // the second voice beats against the first
    Stereo s(length);
    Oscillator tone, detuned;
    for (size_t i = 0; i < s.size(); i++) {
        double t = (double)i / sampleRate, f = glide(startHz, endHz, t, length);
        double buzz = 1 - buzzDepth + buzzDepth * tanh(buzzEdge * sin(twoPi * buzzHz * t));
        double envelope = exp(-t / decay) * buzz * edgeFade(i, s.size(), fadeOut);
        double a = sawtooth(tone.step(f), f), b = sawtooth(detuned.step(f * detune), f * detune);
        s.left[i] = envelope * (a + 0.5 * b);
        s.right[i] = envelope * (0.5 * a + b);
    }
    return s;
}

// Soft clipping: raises the body of a spiky sound against its peaks, and adds grit.
static void saturate(Stereo& s, double drive) {
    for (size_t i = 0; i < s.size(); i++) {
        s.left[i] = tanh(drive * s.left[i]);
        s.right[i] = tanh(drive * s.right[i]);
    }
}

// Scales the sound so that its loudest sample sits at the common peak level.
static void normalise(Stereo& s) {
    double peak = 0;
    for (size_t i = 0; i < s.size(); i++) peak = std::max(peak, std::max(fabs(s.left[i]), fabs(s.right[i])));
    if (peak == 0) return;
    for (size_t i = 0; i < s.size(); i++) {
        s.left[i] *= peakLevel / peak;
        s.right[i] *= peakLevel / peak;
    }
}

static void putLittleEndian(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int b = 0; b < bytes; b++) out.push_back((unsigned char)(value >> (8 * b)));
}

// Writes a canonical PCM WAV file; false when the file cannot be written.
static bool writeWav(const std::string& path, const Stereo& s) {
    const uint32_t blockAlign = channelCount * bitsPerSample / 8;
    const uint32_t dataBytes = (uint32_t)s.size() * blockAlign;
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2);  // plain PCM
    putLittleEndian(out, channelCount, 2);
    putLittleEndian(out, sampleRate, 4);
    putLittleEndian(out, sampleRate * blockAlign, 4);
    putLittleEndian(out, blockAlign, 2);
    putLittleEndian(out, bitsPerSample, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(out, dataBytes, 4);
    for (size_t i = 0; i < s.size(); i++) {
        for (double v : {s.left[i], s.right[i]}) {
            long sample = lround(std::max(-1.0, std::min(1.0, v)) * 32767);
            putLittleEndian(out, (uint32_t)(int16_t)sample, 2);
        }
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(out.data(), 1, out.size(), file) == out.size();
    return fclose(file) == 0 && written;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    struct {
        const char* name;
        Stereo (*make)();
        double drive;  // soft-clip drive against a peak of 1; 0 for none
    } const sounds[] = {
        {"fire.wav", makeFire, 0},
        {"explosion.wav", makeExplosion, 1.2},
        {"shield_down.wav", makeShieldDown, 1.5},
        {"shield_up.wav", makeShieldUp, 0},
        {"big_explosion.wav", makeBigExplosion, 1.2},
    };
    for (const auto& sound : sounds) {
        Stereo s = sound.make();
        if (sound.drive > 0) {
            normalise(s);
            saturate(s, sound.drive);
        }
        normalise(s);
        std::string path = std::string(argv[1]) + "/" + sound.name;
        if (!writeWav(path, s)) {
            fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
