// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerCalls.h"

#include <pthread.h>

namespace jack {

void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

void Answer::give(std::exception_ptr error)
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        error_ = std::move(error);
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

void Answer::rethrow()
{
    std::lock_guard lock(mutex_);
    if (error_)
        std::rethrow_exception(error_);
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
    {
        std::lock_guard lock(queue_->mutex);
        queue_->calls.emplace_back(std::move(call), answer);
        queue_->closed = queue_->closed || last;
    }
    queue_->work.notify_one();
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
        try {
            call();
            answer->give();
        } catch (...) {
            answer->give(std::current_exception());
        }
    }
}

} // namespace jack
