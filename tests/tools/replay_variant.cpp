// Writes another replay of the same recording, for the world table's tests: the same game in other
// bytes, a game padded, or another game with the same result.
//
//   tiltshot_replay_variant IN OUT KIND [N]
//     version TEXT        the version text changed
//     keep | axes         the table setting flipped | the aiming axes moved to 3 and 5
//     no-checkpoints      every checkpoint left out
//     double-checkpoints  every checkpoint written twice
//     wide-varint         the version text's length written in two bytes
//     idle-keyups N       N releases of z, a key not down, before every frame
//     checkpoint-run N    N copies of the first checkpoint after it
//     bad-checkpoint      the first checkpoint's hash changed (the same game, a copy that fails)
//     idle-run N          N releases of z between the first frame and the second
//     frame-run N         N more frames at the first frame's clock reading, right after it
//     stick-echo N        after each move of the stick across, N more: to its edge and back (the
//                         same game played out, in many more bytes)
//     tag TEXT            another game: each character's key pressed and let go before play
//                         (keys the rules only note down), and TEXT as the version text
//     id                  no OUT written: the name the table gives IN's game, on standard output
//     clock               no OUT written: "SPAN PAUSES SEED CHANGES" as the table reads them (the
//                         last clock reading minus the first in ms, the times it paused, its seed,
//                         the most input changes within 10 s of its clock)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "core/rule_events.h"
#include "server/verifiers/replay_check.h"

// Nothing here runs the rules; they are linked for the table's reading of a game alone.
Uint32 programTicks() { return 0; }
void cueSound(const char*) {}
void finishGame() {}

static SDL_Event keyEvent(Uint8 type, int key) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.sym = (SDLKey)key;
    return e;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: tiltshot_replay_variant IN OUT KIND [N]\n");
        return 2;
    }
    std::string kind = argv[3], value = argc > 4 ? argv[4] : "";
    long n = atol(value.c_str());
    FILE* f = fopen(argv[1], "rb");
    if (!f) return perror(argv[1]), 1;
    std::vector<unsigned char> in;
    int c;
    while ((c = fgetc(f)) != EOF) in.push_back((unsigned char)c);
    fclose(f);

    if (kind == "id" || kind == "clock") {
        ReplayCheck check = checkReplayShape(std::string(in.begin(), in.end()), 1L << 40);
        if (check.gameId.empty()) return fprintf(stderr, "%s\n", check.error.c_str()), 1;
        if (kind == "id") printf("%s\n", check.gameId.c_str());
        else printf("%u %d %u %d\n", check.clockSpanMs, check.pauses, check.header.seed, check.inputChanges);
        return 0;
    }
    ReplayDecoder d(in.data(), in.size());
    ReplayHeader h;
    if (!d.header(h)) return fprintf(stderr, "%s\n", d.error.c_str()), 1;
    if (kind == "version" || kind == "tag") h.gameVersion = value;
    if (kind == "keep") h.rules.keepScores = !h.rules.keepScores;
    if (kind == "axes") h.rules.aimAxes[0] = 3, h.rules.aimAxes[1] = 5;
    ReplayEncoder e;
    e.header(h);
    if (kind == "tag")
        for (char ch : value) {
            // Keys from 300 up: past the arrows, which are the only keys the rules read back.
            int key = 300 + (ch & 0x7F);
            e.event(keyEvent(SDL_KEYDOWN, key));
            e.event(keyEvent(SDL_KEYUP, key));
        }
    ReplayOp op;
    long framesSeen = 0;
    bool firstCheckpoint = true;
    while (d.next(op)) {
        switch (op.kind) {
        case OpFrame:
            // Between frames, where events stand: a frame's own clock readings follow it.
            if (kind == "idle-keyups" || (kind == "idle-run" && framesSeen == 1))
                for (long i = 0; i < n; i++) e.event(keyEvent(SDL_KEYUP, SDLK_z));
            framesSeen++;
            e.frame(op.tick);
            if (kind == "frame-run" && framesSeen == 1)
                for (long i = 0; i < n; i++) e.frame(op.tick);
            break;
        case OpTick: e.tick(op.tick); break;
        case OpEvent:
            e.event(op.event);
            if (kind == "stick-echo" && op.event.type == SDL_JOYAXISMOTION && op.event.jaxis.axis == 0)
                for (long i = 0; i < n; i++) {
                    SDL_Event edge = op.event;
                    edge.jaxis.value = 32767;
                    e.event(edge);
                    e.event(op.event);
                }
            break;
        case OpCheckpoint:
            if (kind == "no-checkpoints") break;
            e.checkpoint(kind == "bad-checkpoint" && firstCheckpoint ? op.hash ^ 1 : op.hash);
            if (kind == "double-checkpoints") e.checkpoint(op.hash);
            if (kind == "checkpoint-run" && firstCheckpoint)
                for (long i = 0; i < n; i++) e.checkpoint(op.hash);
            firstCheckpoint = false;
            break;
        case OpEnd: e.end(op.result); break;
        }
    }
    if (!d.error.empty()) return fprintf(stderr, "%s\n", d.error.c_str()), 1;
    std::vector<unsigned char>& out = e.bytes;
    if (kind == "wide-varint") {
        // The byte after the magic and the format: the version text's length, under 128.
        const size_t at = 16;
        out[at] |= 0x80;
        out.insert(out.begin() + at + 1, 0x00);
    }
    FILE* o = fopen(argv[2], "wb");
    if (!o || fwrite(out.data(), 1, out.size(), o) != out.size() || fclose(o) != 0) return perror(argv[2]), 1;
    return 0;
}
