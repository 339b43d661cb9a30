#pragma once

#include <random>

// The caller's one source of random values, uniform in [0, 1).
// Draws and roll ticks share it, so the roll ticks between two draws advance
// the sequence the next draw uses.
class RandomSource
{
public:
    RandomSource();

    // Reseeds from a high-resolution clock reading mixed with the operating
    // system's entropy, so two games started within the same second differ.
    void reseed();

    // A value in [0, 1) with 24 random bits: exact in single precision, so it
    // can never round up to 1.
    float next();

private:
    std::mt19937 m_engine;
};
