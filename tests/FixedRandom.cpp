/*
 * Wrapped calls of RandomSource's next() and reseed() go to the FixedRandom that `answering`
 * points to, or to the real functions when it is null; the constructor and destructor push and pop
 * that pointer like a stack.
 */
#include "FixedRandom.h"

namespace {

FixedRandom *answering = nullptr;

} // namespace

FixedRandom::FixedRandom(QList<float> values)
    : m_values(std::move(values))
    , m_before(answering)
{
    answering = this;
}

FixedRandom::~FixedRandom()
{
    // Right only when instances are destroyed in the reverse order of their making.
    answering = m_before;
}

void FixedRandom::setValues(QList<float> values)
{
    m_values = std::move(values);
    m_next = 0;
}

FixedRandom *FixedRandom::current()
{
    return answering;
}

float FixedRandom::value()
{
    // The list must not be empty, as its size is the divisor; two values are read at indexes 0, 1,
    // 0.
    return m_values.at(m_next++ % m_values.size());
}

// RandomSource::next() and RandomSource::reseed(), as the linker names them.
extern "C" float __real__ZN12RandomSource4nextEv(RandomSource *source);
extern "C" void __real__ZN12RandomSource6reseedEv(RandomSource *source);

extern "C" float __wrap__ZN12RandomSource4nextEv(RandomSource *source)
{
    if (FixedRandom *fixed = FixedRandom::current())
        return fixed->value();
    return __real__ZN12RandomSource4nextEv(source);
}

extern "C" void __wrap__ZN12RandomSource6reseedEv(RandomSource *source)
{
    if (FixedRandom *fixed = FixedRandom::current())
        ++fixed->reseeds;
    else
        __real__ZN12RandomSource6reseedEv(source);
}
