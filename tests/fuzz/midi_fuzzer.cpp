// libFuzzer harness for the way from "BGM.mid" bytes to sound: the structure
// check, then FluidSynth's own parsing and a few audio blocks rendered.
#include "FakeOutput.h"
#include "FluidEngine.h"
#include "MidiFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static PulledOutput *output = nullptr;
    static FluidEngine engine(pulledOpener(output));
    static const bool loaded = engine.loadSoundFont() && engine.startAudio();
    if (!loaded)
        __builtin_trap();

    const Music music = MidiFile::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (music.isEmpty())
        return 0;
    engine.play(music);
    float left[64], right[64];
    for (int block = 0; block < 32; ++block)
        output->pull(left, right, 64);
    engine.stop();
    return 0;
}
