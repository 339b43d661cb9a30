// FluidSynth's own floor: the least a program on libfluidsynth alone holds in
// memory with the caller's settings (dynamic sample loading, 64 voices, no
// effects, blocks of 256 frames, the same soundfont, an audio output open and
// no other audio driver set up), before music and while it plays. Prints its
// resident memory for bench/run.py: fluid_floor SOUNDFONT MIDI-FILE
#include <fluidsynth.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

template<auto Delete>
struct Deleter
{
    template<typename T> void operator()(T *p) const { Delete(p); }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOUNDFONT MIDI-FILE\n", argv[0]);
        return 2;
    }
    // Only the driver it plays through is set up, as the caller sets up
    // only the one it uses.
    const char *drivers[] = { "pulseaudio", nullptr };
    if (fluid_audio_driver_register(drivers) != FLUID_OK) {
        std::printf("error no pulseaudio driver\n");
        return 1;
    }
    std::unique_ptr<fluid_settings_t, Deleter<delete_fluid_settings>> settings(new_fluid_settings());
    fluid_settings_t *s = settings.get();
    fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(s, "synth.polyphony", 64);
    fluid_settings_setint(s, "synth.reverb.active", 0);
    fluid_settings_setint(s, "synth.chorus.active", 0);
    fluid_settings_setint(s, "synth.lock-memory", 0);
    fluid_settings_setint(s, "audio.period-size", 256);
    fluid_settings_setstr(s, "audio.driver", "pulseaudio");
    std::unique_ptr<fluid_synth_t, Deleter<delete_fluid_synth>> synth(new_fluid_synth(s));
    if (!synth || fluid_synth_sfload(synth.get(), argv[1], 1) == FLUID_FAILED) {
        std::printf("error cannot load %s\n", argv[1]);
        return 1;
    }
    std::unique_ptr<fluid_audio_driver_t, Deleter<delete_fluid_audio_driver>> output(
        new_fluid_audio_driver(s, synth.get()));
    if (!output) {
        std::printf("error no audio output\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("idle %lld\n", residentBytes());

    std::unique_ptr<fluid_player_t, Deleter<delete_fluid_player>> player(new_fluid_player(synth.get()));
    if (!player || fluid_player_add(player.get(), argv[2]) != FLUID_OK || fluid_player_play(player.get()) != FLUID_OK) {
        std::printf("error cannot play %s\n", argv[2]);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("playing %lld\n", residentBytes());
    return 0;
}
