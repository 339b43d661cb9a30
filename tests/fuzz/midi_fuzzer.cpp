// libFuzzer harness for the way from "BGM.mid" bytes to sound: the structure
// check, then FluidSynth's own parsing and a few audio blocks rendered.
#include "MidiFile.h"
#include "FluidEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static FluidEngine engine;
    static const bool loaded = engine.loadSoundFont();
    if (!loaded)
        __builtin_trap();

    const Music music = MidiFile::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (music.isEmpty())
        return 0;
    engine.play(music);
    float left[64], right[64];
    for (int block = 0; block < 32; ++block)
        engine.render(left, right, 64);
    engine.stop();
    return 0;
}
