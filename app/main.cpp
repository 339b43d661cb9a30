#include "Application.h"
#include "Frm_Bingo.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Frm_Bingo window;
    window.show();
    const int status = app.exec();
    // Closing the window ends the program at once. The music's threads may
    // be blocked inside the sound libraries for seconds (a new stream's first
    // write, a sound server that hangs), and the game keeps nothing, so the
    // process ends here without waiting for them and without running a
    // destructor that they could still be using.
    std::fflush(nullptr);
    std::_Exit(status);
}
