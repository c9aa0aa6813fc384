/*
 * Writes a game's inputs as a compact byte stream and reads them back. A header with the format
 * number, seed and settings comes first, then entries whose first byte tells their kind. Encoder
 * and decoder each keep a running lastTick and store clock readings as steps from it, so entries
 * must be written and read in order. The decoder stops at the first fault and describes it in
 * error; nextHeld and headerHeld instead treat bytes that run out as a wait for more.
 */
#include "replay/replay_format.h"

#include <cstring>

#include "core/game_state.h"

static const char magic[] = "TILTSHOTREPLAY\x1a";
// sizeof counts the terminating zero, which is not written.
static const size_t magicSize = sizeof magic - 1;
static const size_t maxVersionText = 64;

// First bytes of entries. Short clock steps are held in the byte itself: 0x00 to 0xBF is a frame 0
// to 191 ticks on, and 0xC1 to 0xCF a tick reading 0 to 14 ticks on. The wide codes are followed
// by the step as a varint. Changing a value here would make existing replays read differently.
enum : unsigned char {
    smallFrameLast = 0xBF,
    frameWide = 0xC0,
    smallTickFirst = 0xC1,
    smallTickLast = 0xCF,
    tickWide = 0xD0,
    keyDown = 0xD1,
    keyUp = 0xD2,
    padAxis = 0xD3,
    buttonDown = 0xD4,
    buttonUp = 0xD5,
    windowClosed = 0xD6,
    checkpointOp = 0xE0,
    endOp = 0xE1,
};

// Folds the sign into the lowest bit, so small negative numbers stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. For -3, 0xFFFFFFFA ^ 0xFFFFFFFF gives 5, and unzigzag(5) is 2 ^ -1, which
// is -3 again.
static uint32_t zigzag(int32_t v) { return ((uint32_t)v << 1) ^ (uint32_t)(v >> 31); }
static int32_t unzigzag(uint32_t u) { return (int32_t)(u >> 1) ^ -(int32_t)(u & 1); }

// Seven bits go into each byte, lowest first, and the top bit says that another byte follows: 300
// becomes 0xAC 0x02.
static void putVarint(std::vector<unsigned char>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back((unsigned char)(v | 0x80));
        v >>= 7;
    }
    out.push_back((unsigned char)v);
}

// The order of the fields must match ReplayDecoder::header, as nothing in the bytes names them.
void ReplayEncoder::header(const ReplayHeader& h) {
    bytes.insert(bytes.end(), magic, magic + magicSize);
    // A replay re-encoded keeps the format its checkpoints were hashed in.
    bytes.push_back((unsigned char)h.format);
    // Longer text is cut, since the decoder refuses a length above maxVersionText.
    size_t n = h.gameVersion.size() < maxVersionText ? h.gameVersion.size() : maxVersionText;
    putVarint(bytes, (uint32_t)n);
    bytes.insert(bytes.end(), h.gameVersion.begin(), h.gameVersion.begin() + n);
    putVarint(bytes, h.seed);
    putVarint(bytes, (uint32_t)h.rules.aimAxes[0]);
    putVarint(bytes, (uint32_t)h.rules.aimAxes[1]);
    putVarint(bytes, (uint32_t)h.rules.pauseButton);
    putVarint(bytes, (uint32_t)h.rules.lives);
    putVarint(bytes, (uint32_t)h.rules.keepScores);
}

void ReplayEncoder::frame(uint32_t tick) {
    uint32_t d = tick - lastTick;
    lastTick = tick;
    // A step of 16 is the single byte 0x10; a step of 200 is over the limit of 191 and becomes
    // 0xC0 0xC8 0x01.
    if (d <= smallFrameLast) {
        bytes.push_back((unsigned char)d);
    } else {
        bytes.push_back(frameWide);
        putVarint(bytes, d);
    }
}

// Shares lastTick with frame, so each step counts from the latest reading of either kind. A step
// of 3 is the byte 0xC4; 15 is the first to need the wide form, 0xD0 0x0F.
void ReplayEncoder::tick(uint32_t tick) {
    uint32_t d = tick - lastTick;
    lastTick = tick;
    if (d <= (uint32_t)(smallTickLast - smallTickFirst)) {
        bytes.push_back((unsigned char)(smallTickFirst + d));
    } else {
        bytes.push_back(tickWide);
        putVarint(bytes, d);
    }
}

// Event types without a case here write nothing.
void ReplayEncoder::event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Taken as the bytes they are: the browser's layer passes the keys it leaves unmapped with
        // bit 10 set, which no SDLKey holds.
        uint32_t key;
        static_assert(sizeof e.key.keysym.sym == sizeof key, "a key number is 32 bits");
        memcpy(&key, &e.key.keysym.sym, sizeof key);
        // The rules take no key from keyTableSize up (SDL 1.2 makes none): it changes nothing in the
        // game, and the reader refuses it, so it is left out.
        if (key >= (uint32_t)keyTableSize) break;
        bytes.push_back(e.type == SDL_KEYDOWN ? keyDown : keyUp);
        putVarint(bytes, key);
        break;
    }
    case SDL_JOYAXISMOTION:
        bytes.push_back(padAxis);
        putVarint(bytes, e.jaxis.axis);
        // Zigzag maps the axis range -32768 to 32767 onto 0 to 65535, the bound the decoder
        // checks.
        putVarint(bytes, zigzag(e.jaxis.value));
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        bytes.push_back(e.type == SDL_JOYBUTTONDOWN ? buttonDown : buttonUp);
        putVarint(bytes, e.jbutton.button);
        break;
    case SDL_QUIT: bytes.push_back(windowClosed); break;
    }
}

void ReplayEncoder::checkpoint(uint64_t hash) {
    bytes.push_back(checkpointOp);
    // The hash is written at a fixed eight bytes, lowest first, whatever the machine's own byte
    // order; putVarint would take just 32 bits of it.
    for (int i = 0; i < 8; i++) bytes.push_back((unsigned char)(hash >> (8 * i)));
}

void ReplayEncoder::end(const ReplayResult& r) {
    bytes.push_back(endOp);
    putVarint(bytes, (uint32_t)r.status);
    // The score is signed, so it goes through zigzag; the wave does not, and the decoder refuses
    // one above 0x7FFFFFFF.
    putVarint(bytes, zigzag(r.score));
    putVarint(bytes, (uint32_t)r.wave);
}

// Reads a varint of at most 32 bits; anything longer or cut off is damage.
static bool getVarint(ReplayDecoder& d, uint32_t& v) {
    v = 0;
    // The shifts are 0, 7, 14, 21 and 28, so a value takes at most five bytes.
    for (int shift = 0; shift < 35; shift += 7) {
        if (d.at >= d.size) {
            // Tells a cut-off value from a damaged one, so that nextHeld and headerHeld can wait
            // for the rest.
            d.ranOut = true;
            d.error = "it ends in the middle of a value (truncated)";
            return false;
        }
        unsigned char b = d.data[d.at++];
        // Four of the 32 bits are left for the fifth byte. Anything above 0x0F would overflow or
        // announce a sixth byte.
        if (shift == 28 && b > 0x0F) break;
        v |= (uint32_t)(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    d.error = "a number in it is out of range (damaged)";
    return false;
}

// Both limits are allowed values. A value outside them leaves ranOut unset, so the fault is final,
// while a cut-off one can still be waited for.
static bool getBounded(ReplayDecoder& d, uint32_t min, uint32_t max, uint32_t& v, const char* what) {
    if (!getVarint(d, v)) return false;
    if (v < min || v > max) {
        d.error = std::string("its ") + what + " is out of range (damaged)";
        return false;
    }
    return true;
}

bool ReplayDecoder::header(ReplayHeader& h) {
    if (size < magicSize || memcmp(data, magic, magicSize) != 0) {
        error = size == 0 ? "it is empty" : "it is not a tiltshot replay";
        return false;
    }
    at = magicSize;
    if (at >= size) {
        ranOut = true;
        error = "it ends in its header (truncated)";
        return false;
    }
    int version = data[at++];
    if (version < replayFirstFormat || version > replayFormatVersion) {
        error = "it is in replay format " + std::to_string(version) + "; this game reads formats " +
                std::to_string(replayFirstFormat) + " and " + std::to_string(replayFormatVersion);
        return false;
    }
    h.format = format = version;
    uint32_t n, v;
    if (!getBounded(*this, 0, maxVersionText, n, "version text")) return false;
    // Compared as what is left rather than as at + n; at has not passed size here, so the
    // subtraction cannot wrap.
    if (size - at < n) {
        ranOut = true;
        error = "it ends in its header (truncated)";
        return false;
    }
    h.gameVersion.assign((const char*)data + at, n);
    at += n;
    // Bytes from 0x80 up fail either test: they are negative where char is signed and above 0x7E
    // where it is not.
    for (char c : h.gameVersion)
        if (c < 0x20 || c > 0x7E) {
            error = "its version text is not printable (damaged)";
            return false;
        }
    if (!getVarint(*this, h.seed)) return false;
    // Axes 0 and 1 steer the ship, so aiming axes start at 2.
    if (!getBounded(*this, 2, 255, v, "aiming axis")) return false;
    h.rules.aimAxes[0] = (int)v;
    if (!getBounded(*this, 2, 255, v, "aiming axis")) return false;
    h.rules.aimAxes[1] = (int)v;
    if (h.rules.aimAxes[0] == h.rules.aimAxes[1]) {
        error = "its two aiming axes are the same (damaged)";
        return false;
    }
    if (!getBounded(*this, 0, 255, v, "pause button")) return false;
    h.rules.pauseButton = (int)v;
    if (!getBounded(*this, 1, 5, v, "number of lives")) return false;
    h.rules.lives = (int)v;
    if (!getBounded(*this, 0, 1, v, "table setting")) return false;
    h.rules.keepScores = (int)v;
    return true;
}

// The clock never goes back in a game: a step that wraps past 2^32 is a reading earlier than the
// last, which no real clock the rules read gives.
static bool advanceClock(ReplayDecoder& d, uint32_t step, ReplayOp& op) {
    // Unsigned addition wraps, so a sum below the old reading shows the overflow: 0xFFFFFFF0 plus
    // 0x20 gives 0x10. A step of 0 passes.
    if (d.lastTick + step < d.lastTick) {
        d.error = "a clock reading in it is earlier than the one before (damaged)";
        return false;
    }
    op.tick = d.lastTick += step;
    return true;
}

// Returns false both at the end of the bytes and on a fault; an error that is still empty tells
// the first from the second.
bool ReplayDecoder::next(ReplayOp& op) {
    if (!error.empty() || at >= size) return false;
    unsigned char code = data[at++];
    uint32_t v = 0, w = 0;
    // Clears what an earlier entry left in op; the checkpoint loop ORs its bytes into op.hash and
    // needs it to start at zero.
    op = ReplayOp();
    if (code <= smallFrameLast || code == frameWide) {
        if (code == frameWide && !getVarint(*this, v)) return false;
        op.kind = OpFrame;
        return advanceClock(*this, code == frameWide ? v : code, op);
    }
    if ((code >= smallTickFirst && code <= smallTickLast) || code == tickWide) {
        if (code == tickWide && !getVarint(*this, v)) return false;
        op.kind = OpTick;
        return advanceClock(*this, code == tickWide ? v : (uint32_t)(code - smallTickFirst), op);
    }
    // Holds for the input codes; checkpoint and end set their own kind below.
    op.kind = OpEvent;
    switch (code) {
    case keyDown:
    case keyUp:
        // SDL 1.2's key numbers all lie below 512: a larger one is no key the game could have taken.
        if (!getBounded(*this, 0, keyTableSize - 1, v, "key number")) return false;
        op.event.type = code == keyDown ? SDL_KEYDOWN : SDL_KEYUP;
        op.event.key.state = code == keyDown ? SDL_PRESSED : SDL_RELEASED;
        op.event.key.keysym.sym = (SDLKey)v;
        return true;
    case padAxis:
        if (!getBounded(*this, 0, 255, v, "pad axis") || !getBounded(*this, 0, 0xFFFF, w, "axis value"))
            return false;
        op.event.type = SDL_JOYAXISMOTION;
        op.event.jaxis.axis = (Uint8)v;
        op.event.jaxis.value = (Sint16)unzigzag(w);
        return true;
    case buttonDown:
    case buttonUp:
        if (!getBounded(*this, 0, 255, v, "pad button")) return false;
        op.event.type = code == buttonDown ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        op.event.jbutton.button = (Uint8)v;
        op.event.jbutton.state = code == buttonDown ? SDL_PRESSED : SDL_RELEASED;
        return true;
    case windowClosed: op.event.type = SDL_QUIT; return true;
    case checkpointOp:
        if (size - at < 8) {
            ranOut = true;
            error = "it ends in the middle of a checkpoint (truncated)";
            return false;
        }
        op.kind = OpCheckpoint;
        for (int i = 0; i < 8; i++) op.hash |= (uint64_t)data[at++] << (8 * i);
        return true;
    case endOp:
        op.kind = OpEnd;
        if (!getBounded(*this, 0, 1, v, "exit status")) return false;
        op.result.status = (int)v;
        // Any 32-bit value is a valid score, so it is read without bounds.
        if (!getVarint(*this, v) || !getBounded(*this, 0, 0x7FFFFFFF, w, "highest wave")) return false;
        op.result.score = unzigzag(v);
        op.result.wave = (int)w;
        return true;
    }
    // The position has already moved past the code, hence at - 1.
    error = "it holds an unknown entry at byte " + std::to_string(at - 1) + " (damaged)";
    return false;
}

// A read the bytes held end inside is put back as if never tried; any other fault stands.
static bool putBackIfShort(ReplayDecoder& d, size_t at, uint32_t lastTick, bool& waiting) {
    // Returns false on every path, so callers can put it behind || after a failed read. Position
    // and clock go back together, and the error is cleared because next refuses to read while one
    // is set.
    waiting = d.ranOut;
    if (!waiting) return false;
    d.at = at;
    d.lastTick = lastTick;
    d.error.clear();
    d.ranOut = false;
    return false;
}

// Has three outcomes: true with an entry in op, false with waiting set when more bytes are needed,
// and false with error set on damage. After a wait, the same entry is read again from its first
// byte once size has grown.
bool ReplayDecoder::nextHeld(ReplayOp& op, bool& waiting) {
    waiting = false;
    if (!error.empty()) return false;
    if (at >= size) {
        waiting = true;
        return false;
    }
    size_t was = at;
    uint32_t tickWas = lastTick;
    return next(op) || putBackIfShort(*this, was, tickWas, waiting);
}

bool ReplayDecoder::headerHeld(ReplayHeader& h, bool& waiting) {
    waiting = false;
    // Fewer bytes than the magic that agree with it so far: the rest is still to come.
    if (size < magicSize && (size == 0 || memcmp(data, magic, size) == 0)) {
        waiting = true;
        return false;
    }
    // No entry has been read yet, so the state to go back to is position 0 and clock 0. The next
    // try reads the whole header afresh and overwrites what this one put into h.
    return header(h) || putBackIfShort(*this, 0, 0, waiting);
}
