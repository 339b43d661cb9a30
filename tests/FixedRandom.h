#pragma once

#include "RandomSource.h"

#include <QList>

// Fixes the values of every random source while it lives: the window's own
// and any other, itself among them. The test is linked with wrappers around
// RandomSource::next() and reseed() (tests/CMakeLists.txt), which the
// window, the pool and the roll call across the logic library's object
// files: while a FixedRandom lives, next() replays its values and then
// cycles through them, and reseed() counts but changes nothing. The one
// made last answers; once none lives, the sources are random again.
class FixedRandom : public RandomSource
{
public:
    explicit FixedRandom(QList<float> values = { 0.0f });
    ~FixedRandom();
    FixedRandom(const FixedRandom &) = delete;
    FixedRandom &operator=(const FixedRandom &) = delete;

    void setValues(QList<float> values);

    int reseeds = 0;

    // For the wrappers: the one that answers, if any, and its next value.
    static FixedRandom *current();
    float value();

private:
    QList<float> m_values;
    qsizetype m_next = 0;
    FixedRandom *m_before;
};
