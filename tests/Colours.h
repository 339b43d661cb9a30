#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// A label's colours as the window sets and the blink reads them.
inline QColor background(const QWidget *w) { return w->palette().color(QPalette::Window); }
inline QColor foreground(const QWidget *w) { return w->palette().color(QPalette::WindowText); }
