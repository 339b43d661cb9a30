/*
 * Hands jobs from posting threads to one worker through a locked queue and a condition variable.
 */
#include "MusicThread.h"

MusicThread::MusicThread()
    : m_thread(&MusicThread::run, this)
{
}

MusicThread::~MusicThread()
{
    {
        std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_posted.notify_one();
    m_thread.join();
}

void MusicThread::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_one();
}

void MusicThread::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_posted.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        // An empty queue here means m_ending is set; testing the queue lets remaining jobs run
        // first.
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked, so a job may itself call post() without deadlock.
        lock.unlock();
        job();
        lock.lock();
    }
}
