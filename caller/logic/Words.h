#pragma once

#include <QString>

// What the program says of the game, each in this one place: what a screen
// reader is told and what the voice says aloud, from the same text where
// they say the same thing.
namespace Words {

// A draw's call, as a person says it: "B 7".
QString call(int number);
// The last draw's call and the end of the game: "O 75. Game over".
QString lastCall(int number);
// What is said at a draw, aloud or to a screen reader: the call, or at the
// last draw the call and the end.
QString atDraw(int number, bool last);

// What a screen reader reads for the cell of a number: its call, then
// whether it has been called ("B 7", "B 7 called").
QString cellName(int number, bool called);

// What a screen reader is told at a roll's start, where it would not hear
// the Start button's new name, and at a new game.
QString rolling();
QString newGame();

// What a screen reader reads for the Reset question after its title, in
// place of its text.
QString resetDescription();

} // namespace Words
