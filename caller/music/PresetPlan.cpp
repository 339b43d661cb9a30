/*
 * Walks the events once, in order, remembering each channel's bank and whether its program has
 * changed, and gathers the presets found into a set, where repeats merge.
 */
#include "PresetPlan.h"

PresetPlan PresetPlan::make(const QList<ProgramEvent> &events, const Exists &exists)
{
    PresetPlan plan;
    std::array<int, MidiChannels> banks{};
    std::array<bool, MidiChannels> programmed{};
    for (const ProgramEvent &event : events) {
        // Indexes the arrays unchecked, so it must be below MidiChannels.
        const int channel = event.channel;
        const bool drums = channel == DrumChannel;
        switch (event.kind) {
        case ProgramEvent::BankSelect:
            if (!drums)
                banks[channel] = event.value;
            break;
        case ProgramEvent::ProgramChange: {
            programmed[channel] = true;
            // A bank select takes effect only here: bank 8, then program 5, tries (8, 5), (0, 5)
            // and (0, 0), and adds nothing if all are missing.
            const int bank = drums ? DrumBank : banks[channel];
            if (exists(bank, event.value))
                plan.presets.insert({ bank, event.value });
            else if (drums && exists(DrumBank, 0))
                plan.presets.insert({ DrumBank, 0 });
            else if (!drums && exists(0, event.value))
                plan.presets.insert({ 0, event.value });
            else if (!drums && exists(0, 0))
                plan.presets.insert({ 0, 0 });
            break;
        }
        case ProgramEvent::FirstNote:
            // Each track reports its own first note; any before the first
            // program change needs the default preset.
            if (!programmed[channel]) {
                // Set even when the default preset is missing; Synthesizer::start() reads it to
                // choose between selecting and unsetting the channel's program.
                plan.defaults[channel] = true;
                if (exists(drums ? DrumBank : 0, 0))
                    plan.presets.insert({ drums ? DrumBank : 0, 0 });
            }
            break;
        }
    }
    return plan;
}
