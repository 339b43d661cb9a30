#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The jobs of one worker thread, run one after another in the order they
// were posted.
//
// Threads: post() and end() are called on any thread; the jobs run on the
// one thread that calls run() or runPosted(), its owner's worker thread.
// The queue's lock guards the jobs and the end alone: no job runs under it,
// and no other lock is taken under it, so it comes last in any lock order.
// The lock is our own, so that ThreadSanitizer sees what a job hands from
// the thread that posts it to the one that runs it.
class JobQueue
{
public:
    // True when the queue was empty: a thread that runs the jobs in turns
    // (runPosted()) is to be woken for this one.
    bool post(std::function<void()> job);
    // Runs the jobs posted until none is left.
    void runPosted();
    // Runs the jobs as they come, waiting for each, until end() was called
    // and every job posted before it has run.
    void run();
    void end();

private:
    // The next job, waiting for one while `wait` and the queue has not
    // ended; none once there is nothing more to run.
    std::function<void()> take(bool wait);

    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_jobs; // m_lock
    bool m_ended = false;                     // m_lock
};
