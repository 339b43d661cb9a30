#pragma once

// What the program hands the sound server, seen from outside the program's
// code: the bench defines, and exports, a few of libpulse's and FluidSynth's
// functions, which the synthesizer module's calls then reach first; each
// notes what it sees and calls the library's own. Times are on
// std::chrono::steady_clock, in ns; any thread may ask.
namespace AudioTap {

// Whether a stream of the program's is ready on the sound server.
bool streamReady();
// When the first write of sound (a sample that is not exactly zero) came
// since the last reset(); 0 while none has.
long long firstSound();
// When the stream was first corked since the last reset(), which silences
// it; 0 while it has not been.
long long corked();
void reset();
// The audio block the program asked FluidSynth for, and the stream's rate.
int periodFrames();
int sampleRate();

} // namespace AudioTap
