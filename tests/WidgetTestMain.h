#pragma once

#include "Application.h"
#include "OfferedSynth.h"

#include <QTest>

// Widget tests start the way the program does, with no synthesizer module
// unless a test offers one: the music is silent.
#define TAMAKORO_WIDGET_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        Application app(argc, argv);                                                               \
        const OfferedSynth noMusic;                                                                \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
