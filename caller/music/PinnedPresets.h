#pragma once

#include "SynthEngine.h"

#include <functional>
#include <set>

// The presets whose samples are kept in memory for the music. Every pin and
// unpin the engine makes goes through here, so what FluidSynth holds pinned
// is exactly what this records, whatever was stopped or replaced on the way,
// and whatever could not be read.
// Used on the music thread only; no lock.
class PinnedPresets
{
public:
    // Reads a preset's samples and pins them; false when they could not be
    // read (the soundfont file gone, say), and then FluidSynth holds nothing.
    using Pin = std::function<bool(const Preset &)>;
    using Unpin = std::function<void(const Preset &)>;
    PinnedPresets(Pin pin, Unpin unpin) : m_pin(std::move(pin)), m_unpin(std::move(unpin)) {}

    // Pins what `wanted` has and is not pinned yet, then lets go of what is
    // pinned and `wanted` lacks. False when a preset could not be pinned: it
    // is left out, and tried again at the next call.
    bool keepExactly(const std::set<Preset> &wanted)
    {
        bool pinnedAll = true;
        for (const Preset &preset : wanted) {
            if (m_pinned.count(preset))
                continue;
            if (m_pin(preset))
                m_pinned.insert(preset);
            else
                pinnedAll = false;
        }
        for (auto it = m_pinned.begin(); it != m_pinned.end();) {
            if (wanted.count(*it)) {
                ++it;
                continue;
            }
            m_unpin(*it);
            it = m_pinned.erase(it);
        }
        return pinnedAll;
    }

    const std::set<Preset> &presets() const { return m_pinned; }

private:
    const Pin m_pin;
    const Unpin m_unpin;
    std::set<Preset> m_pinned;
};
