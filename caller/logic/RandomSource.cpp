/*
 * Seeds a Mersenne Twister and scales its output to floats below 1.
 */
#include "RandomSource.h"

#include <chrono>

RandomSource::RandomSource()
{
    reseed();
}

void RandomSource::reseed()
{
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::random_device entropy;
    std::seed_seq seq{ static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32),
                       entropy(), entropy(), entropy(), entropy() };
    m_engine.seed(seq);
}

float RandomSource::next()
{
    // Dropping 8 of 32 bits leaves at most 2^24 - 1, which a float holds exactly.
    return static_cast<float>(m_engine() >> 8) * 0x1.0p-24f;
}
