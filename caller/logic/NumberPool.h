#pragma once

#include <QList>
#include <QtGlobal>

class RandomSource;

// The numbers 1 to 75 not drawn since the last fill. The live entries are
// positions 0 to NumCount() - 1, each remaining number exactly once.
class NumberPool
{
public:
    explicit NumberPool(RandomSource &random);

    // Puts 1 to 75 into positions 0 to 74 and sets the count to 75.
    void FillPool();

    // Draws one number at random and removes it: position k = int(NumCount * r)
    // in single precision; the last live entry moves into position k.
    // Callers draw only while NumCount() is at least 1.
    int DrawNumber();

    qint16 NumCount() const { return m_count; }

    static constexpr int Size = 75;

private:
    RandomSource &m_random;
    QList<qint16> m_pool;
    qint16 m_count = 0;
};
