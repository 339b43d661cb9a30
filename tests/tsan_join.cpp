// Built into every target of a ThreadSanitizer build. QThread::wait joins
// its thread with pthread_clockjoin_np, which ThreadSanitizer does not
// intercept: to it the joined thread stays unjoined, reported as a leak at
// exit, and a thread made later with the same handle stops it on a failed
// check. This definition, which the program's libraries find before the C
// library's, joins through pthread_join or pthread_timedjoin_np, which
// ThreadSanitizer intercepts; the deadline, on the clock asked for, becomes
// the same distance ahead on the real-time clock.

#include <pthread.h>

#include <ctime>

extern "C" int pthread_clockjoin_np(pthread_t thread, void **result, clockid_t clock, const timespec *deadline)
{
    if (!deadline)
        return pthread_join(thread, result);
    constexpr long long Second = 1'000'000'000;
    timespec now{};
    timespec real{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    const long long until = (real.tv_sec + deadline->tv_sec - now.tv_sec) * Second + real.tv_nsec
                            + deadline->tv_nsec - now.tv_nsec;
    const timespec realDeadline{ static_cast<time_t>(until / Second), static_cast<long>(until % Second) };
    return pthread_timedjoin_np(thread, result, &realDeadline);
}
