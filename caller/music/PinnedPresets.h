#pragma once

#include "SynthEngine.h"

#include <functional>
#include <set>

// The presets whose samples are kept in memory for the music. Every pin and
// unpin the engine makes goes through here, so what FluidSynth holds pinned
// is exactly what this records, whatever was stopped or replaced on the way.
// Used on the music thread only; no lock.
class PinnedPresets
{
public:
    using Change = std::function<void(const Preset &)>;
    PinnedPresets(Change pin, Change unpin) : m_pin(std::move(pin)), m_unpin(std::move(unpin)) {}

    // Pins what `wanted` has and is not pinned yet (reading its samples),
    // then lets go of what is pinned and `wanted` lacks.
    void keepExactly(const std::set<Preset> &wanted)
    {
        for (const Preset &preset : wanted) {
            if (m_pinned.insert(preset).second)
                m_pin(preset);
        }
        for (auto it = m_pinned.begin(); it != m_pinned.end();) {
            if (wanted.count(*it)) {
                ++it;
                continue;
            }
            m_unpin(*it);
            it = m_pinned.erase(it);
        }
    }

    const std::set<Preset> &presets() const { return m_pinned; }

private:
    const Change m_pin;
    const Change m_unpin;
    std::set<Preset> m_pinned;
};
