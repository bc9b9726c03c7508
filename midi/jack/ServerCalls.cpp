// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerCalls.h"

#include "MidiService.h"

#include <pthread.h>

namespace jack {

void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

void Answer::give(std::string failure, bool retriesItself)
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        failure_ = std::move(failure);
        failureRetries_ = retriesItself;
    }
    given_.notify_all();
}

bool Answer::waitFor(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return given_.wait_for(lock, bound, [this] { return done_; });
}

bool Answer::given()
{
    std::lock_guard lock(mutex_);
    return done_;
}

bool Answer::failed()
{
    std::lock_guard lock(mutex_);
    return done_ && !failure_.empty();
}

void Answer::rethrow()
{
    std::lock_guard lock(mutex_);
    if (!failure_.empty())
        throw MidiError(failure_, failureRetries_);
}

void runAndAnswer(const std::function<void()>& call, Answer& answer)
{
    try {
        call();
    } catch (const MidiError& e) {
        answer.give(e.what(), e.retriesItself());
        return;
    } catch (const std::exception& e) {
        answer.give(e.what());
        return;
    }
    answer.give();
}

ServerCalls::ServerCalls() : queue_(std::make_shared<Queue>())
{
    std::thread([queue = queue_] { run(queue); }).detach();
}

ServerCalls::~ServerCalls()
{
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
    }
    queue_->work.notify_one();
}

std::shared_ptr<Answer> ServerCalls::ask(std::function<void()> call)
{
    return queue(std::move(call), false);
}

std::shared_ptr<Answer> ServerCalls::finish(std::function<void()> last)
{
    return queue(std::move(last), true);
}

std::shared_ptr<Answer> ServerCalls::queue(std::function<void()> call, bool last)
{
    auto answer = std::make_shared<Answer>();
    // The call may free this object (the client's last one does) before the notification.
    const std::shared_ptr<Queue> queue = queue_;
    {
        std::lock_guard lock(queue->mutex);
        queue->calls.emplace_back(std::move(call), answer);
        queue->closed = queue->closed || last;
    }
    queue->work.notify_one();
    return answer;
}

void ServerCalls::run(const std::shared_ptr<Queue>& queue)
{
    nameThisThread("vantrel-calls");
    for (;;) {
        std::unique_lock lock(queue->mutex);
        queue->work.wait(lock, [&] { return queue->closed || !queue->calls.empty(); });
        if (queue->calls.empty())
            return; // closed, and all run
        auto [call, answer] = std::move(queue->calls.front());
        queue->calls.pop_front();
        lock.unlock();
        runAndAnswer(call, *answer);
    }
}

} // namespace jack
