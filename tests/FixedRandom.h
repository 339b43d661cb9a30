#pragma once

#include "RandomSource.h"

#include <QList>

// A random source that replays given values and then cycles through them;
// reseeding counts but changes nothing.
class FixedRandom : public RandomSource
{
public:
    explicit FixedRandom(QList<float> values = { 0.0f }) : m_values(std::move(values)) { }

    void reseed() override { ++reseeds; }
    float next() override { return m_values.at(m_next++ % m_values.size()); }

    void setValues(QList<float> values)
    {
        m_values = std::move(values);
        m_next = 0;
    }

    int reseeds = 0;

private:
    QList<float> m_values;
    qsizetype m_next = 0;
};
