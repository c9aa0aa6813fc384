// Bringing SDL up so that a missing audio device costs the sound, not the game.
#pragma once

// Starts SDL's video and joystick parts (their failure is the caller's to report, SDL_Init's
// result is returned), then its audio part, whose failure is left to the mixer's own message:
// sdl12-compat fails the whole of SDL_Init for an audio driver it cannot open, and cannot be
// started again after that, where the classic library starts without audio. Without withAudio
// ("-nosound") the audio part is left unstarted, so no sound driver is even probed.
int startSdl(int withAudio);
