#pragma once

// Tests that start programs (a sound server, pactl, parec, the player) with
// QProcess while the music's threads run. ThreadSanitizer refuses a fork
// from a process with threads, since the child could meet a lock another
// thread held; QProcess's child only calls exec, so that cannot happen here.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0";
}
#endif
