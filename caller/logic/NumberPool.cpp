#include "NumberPool.h"

#include "RandomSource.h"

NumberPool::NumberPool(RandomSource &random)
    : m_random(random)
{
}

void NumberPool::FillPool()
{
    m_pool.resize(Size);
    for (int i = 0; i < Size; ++i)
        m_pool[i] = static_cast<qint16>(i + 1);
    m_count = Size;
}

int NumberPool::DrawNumber()
{
    Q_ASSERT(m_count > 0);
    const float r = m_random.next();
    // The product is formed in single precision on purpose: with r below 1 it
    // stays below the count, so k addresses a live entry.
    const int k = static_cast<int>(static_cast<float>(m_count) * r);
    const int drawn = m_pool.at(k);
    m_pool[k] = m_pool.at(m_count - 1);
    --m_count;
    m_pool.resize(m_count);
    m_pool.squeeze();
    return drawn;
}
