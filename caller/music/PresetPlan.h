#pragma once

#include "SynthEngine.h"

#include <array>
#include <functional>
#include <set>

// Which presets a file selects, worked out from its program events the way
// FluidSynth's player will select them, so that their samples can be read
// before the music starts. A pure function: the soundfont is asked only
// whether a preset exists.
struct PresetPlan
{
    static constexpr int MidiChannels = 16;
    static constexpr int DrumChannel = 9;
    static constexpr int DrumBank = 128;

    std::set<Preset> presets;                  // every preset the file selects
    std::array<bool, MidiChannels> defaults{}; // channels that play before any program change

    using Exists = std::function<bool(int bank, int program)>;
    // A missing preset falls back as FluidSynth's program change does: drums
    // to the drum kit 0, others to bank 0 and then to the piano. A channel
    // whose first note comes before its first program change plays the
    // default preset (the piano, or drum kit 0), which a reset gives it.
    static PresetPlan make(const QList<ProgramEvent> &events, const Exists &exists);
};
