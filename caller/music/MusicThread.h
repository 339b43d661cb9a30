#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The music's one thread of our own: it runs the jobs posted to it one
// after another, in the order they were posted. Its lock guards the queue
// alone; no job runs under it. Destroying it runs the jobs still queued and
// then waits for the thread.
class MusicThread
{
public:
    MusicThread();
    ~MusicThread();
    MusicThread(const MusicThread &) = delete;
    MusicThread &operator=(const MusicThread &) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_jobs; // m_lock
    bool m_ending = false;                    // m_lock
    std::thread m_thread;                     // last: it uses the members above
};
