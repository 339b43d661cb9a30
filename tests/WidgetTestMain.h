#pragma once

#include "AppFonts.h"

#include <QApplication>
#include <QTest>

// Widget tests start the way the program does: bold synthesis allowed before
// the application exists, the font substitutions after.
#define TAMAKORO_WIDGET_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        AppFonts::allowSynthesizedBold();                                                          \
        QApplication app(argc, argv);                                                              \
        AppFonts::installSubstitutions();                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
