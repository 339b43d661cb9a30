/*
 * Hands jobs from posting threads to the running one, taking each out under the lock before it
 * runs, so that a job may itself post.
 */
#include "JobQueue.h"

bool JobQueue::post(std::function<void()> job)
{
    bool idle;
    {
        const std::lock_guard lock(m_lock);
        // Read before the push, which would make it always false.
        idle = m_jobs.empty();
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_one();
    return idle;
}

void JobQueue::end()
{
    {
        const std::lock_guard lock(m_lock);
        m_ended = true;
    }
    m_posted.notify_one();
}

std::function<void()> JobQueue::take(bool wait)
{
    std::unique_lock lock(m_lock);
    if (wait)
        m_posted.wait(lock, [this] { return m_ended || !m_jobs.empty(); });
    // An empty function ends the callers' loops, so after end() it comes only once the queue is
    // drained.
    if (m_jobs.empty())
        return {};
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void JobQueue::runPosted()
{
    while (std::function<void()> job = take(false))
        job();
}

void JobQueue::run()
{
    while (std::function<void()> job = take(true))
        job();
}
