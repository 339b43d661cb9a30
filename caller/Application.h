#pragma once

#include <QApplication>

// Tamakoro's application object: bold synthesis allowed before Qt's
// application exists, the font substitutions after it, and the program's
// name, version and desktop id. The tests and benchmarks start the same way.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

private:
    static int &beforeQt(int &argc);
};
