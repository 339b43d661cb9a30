#pragma once

// The window's layout names Windows font families. Maps each to the Debian
// font that matches it best, so Qt finds a real face with the right glyphs.
namespace AppFonts {

// Call before the QApplication exists: lets Qt synthesise bold at every size,
// since the 72 pt display font has no bold face of its own and Qt otherwise
// stops synthesising bold above a size (docs/outside-programs.md, Qt: fonts).
void allowSynthesizedBold();

// Call once the QApplication exists.
void installSubstitutions();

} // namespace AppFonts
