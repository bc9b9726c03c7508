// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Calls into libjack that wait for the server without a bound (jack_client_open, jack_connect,
// jack_disconnect, jack_client_close: a stopped server answers none of them), made on a thread
// other than the caller's, so that the caller waits only as long as it chooses and a call that
// never returns is left to its thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace jack {

// Names the calling thread, as ps and top show it.
void nameThisThread(const char* name);

// How long a caller waits for a server that does not answer before it gives up and says so.
inline constexpr auto AnswerBound = std::chrono::seconds(2);

// Whether a call has run, and the text of the error it threw. Shared by the caller and the
// thread that runs it; the text and whether the service retries by itself, not the exception
// object, cross between them.
class Answer {
public:
    // The running thread: the call is over, with `failure` (empty: none).
    void give(std::string failure = {}, bool retriesItself = false);
    // Waits at most `bound`; whether the call is over.
    bool waitFor(std::chrono::milliseconds bound);
    bool given();
    // Whether the call is over and failed.
    bool failed();
    // Once given: throws MidiError with the call's failure, if it failed.
    void rethrow();

private:
    std::mutex mutex_;
    std::condition_variable given_;
    bool done_ = false;
    std::string failure_;
    bool failureRetries_ = false;
};

// Runs `call` and gives `answer` its outcome.
void runAndAnswer(const std::function<void()>& call, Answer& answer);

// One thread that runs the calls it is given in order and sleeps while it has none. The thread
// is never joined: it ends after finish()'s last call, or once the owner has gone and nothing is
// left, even if its owner gave up waiting on it.
class ServerCalls {
public:
    ServerCalls();
    ~ServerCalls(); // the thread ends once what is queued has run
    ServerCalls(const ServerCalls&) = delete;
    ServerCalls& operator=(const ServerCalls&) = delete;

    std::shared_ptr<Answer> ask(std::function<void()> call);
    // `last` is the final call; the thread ends after it.
    std::shared_ptr<Answer> finish(std::function<void()> last);

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable work;
        std::deque<std::pair<std::function<void()>, std::shared_ptr<Answer>>> calls;
        bool closed = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);
    std::shared_ptr<Answer> queue(std::function<void()> call, bool last);

    std::shared_ptr<Queue> queue_;
};

// A call made on a thread of its own for a caller that may stop waiting for it. When the caller
// has gone by the time the call returns, its thread disposes of what the call returned.
template <class Result>
class DetachedCall {
public:
    explicit DetachedCall(std::function<Result()> call) : state_(std::make_shared<State>())
    {
        std::thread([state = state_, call = std::move(call)] {
            nameThisThread("vantrel-open");
            runAndAnswer([&] { state->result = call(); }, state->answer);
        }).detach();
    }

    bool waitFor(std::chrono::milliseconds bound) { return state_->answer.waitFor(bound); }
    bool over() { return state_->answer.given(); }
    // Once over: what the call returned; throws MidiError with its failure.
    Result take()
    {
        state_->answer.rethrow();
        return std::move(state_->result);
    }

private:
    struct State {
        Answer answer;
        Result result{};
    };
    std::shared_ptr<State> state_;
};

} // namespace jack
