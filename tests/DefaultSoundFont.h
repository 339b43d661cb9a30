#pragma once

#include <QByteArray>

// FluidSynth's default soundfont, the setting from which the program loads
// its soundfont, chosen by a program of the tests or the bench. The program
// defines and exports FluidSynth's new_fluid_settings(), which the
// synthesizer module's calls then reach first: it makes the settings with
// the library's own and sets synth.default-soundfont in them.
namespace DefaultSoundFont {

// Before the player prepares its synthesizer.
void set(const QByteArray &path);

} // namespace DefaultSoundFont
