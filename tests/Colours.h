#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// A label's colours as the window sets and the blink reads them.
inline QColor background(const QWidget *w) { return w->palette().color(QPalette::Window); }
inline QColor foreground(const QWidget *w) { return w->palette().color(QPalette::WindowText); }

// A drawn number's cell: red, with yellow digits; the blink swaps them.
inline const QColor MarkedBack(0xFF, 0x00, 0x00);
inline const QColor MarkedText(0xFF, 0xFF, 0x00);
