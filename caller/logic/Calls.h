#pragma once

#include <QString>

class RandomSource;

// How numbers are announced. A work text is a whole number in decimal digits
// (no sign, spaces or leading zeros); "0" means no number yet.
namespace Calls {

// The integer value of a work text; 0 for anything that is not a number.
int WorkValue(const QString &work);

// The display text for a work text: the column letter and a hyphen in front of
// 1 to 75 (B-7, O-75), a decoration for 76 to 80, and an empty string otherwise.
QString CallText(const QString &work);

// The call as a screen reader is to speak it: the column letter and the
// number apart (B 7, O 75) for 1 to 75, and an empty string otherwise, the
// decorations included.
QString SpokenCall(const QString &work);

// A value from 1 to 80 for the spinning display; 76 to 80 are decorations.
int RollValue(RandomSource &random);

} // namespace Calls
