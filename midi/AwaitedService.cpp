// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiService.h"
#include "WaitFor.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>

namespace {

// How often the service that is not there yet is looked for.
constexpr auto LookInterval = std::chrono::seconds(1);

// What the stand-in shares with the thread that looks for the service, which may still be
// trying to open it when the stand-in goes.
struct Awaited {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    PortListener* listener = nullptr;
    std::unique_ptr<MidiService> found;
    std::atomic<MidiService*> service{nullptr}; // `found`, once there
};

class AwaitedMidiService final : public MidiService {
public:
    AwaitedMidiService(std::string why, std::function<bool()> worthTrying,
                       std::function<std::unique_ptr<MidiService>()> open)
        : why_(std::move(why)), awaited_(std::make_shared<Awaited>())
    {
        std::thread([awaited = awaited_, worthTrying = std::move(worthTrying), open = std::move(open)] {
            look(*awaited, worthTrying, open);
        }).detach();
    }
    ~AwaitedMidiService() override
    {
        std::unique_ptr<MidiService> found;
        {
            std::lock_guard lock(awaited_->mutex);
            awaited_->stopped = true;
            found = std::move(awaited_->found);
        }
        awaited_->wake.notify_all();
    }

    std::string name() const override { return now() ? now()->name() : "none"; }
    bool available() const override { return now() != nullptr; }
    std::string whyUnavailable() const override { return now() ? std::string() : why_; }
    std::vector<std::string> outputPorts() override { return now() ? now()->outputPorts() : std::vector<std::string>(); }
    std::vector<std::string> inputPorts() override { return now() ? now()->inputPorts() : std::vector<std::string>(); }
    bool offersOutput(const std::string& name) override { return now() && now()->offersOutput(name); }
    bool offersInput(const std::string& name) override { return now() && now()->offersInput(name); }
    std::string defaultOutputName() const override { return now() ? now()->defaultOutputName() : "(no MIDI service)"; }
    void setPortListener(PortListener* listener) override
    {
        std::lock_guard lock(awaited_->mutex);
        awaited_->listener = listener;
        if (now())
            now()->setPortListener(listener);
    }
    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override { return there().openOutput(port); }
    std::unique_ptr<MidiOutputLink> openDefaultOutput() override { return there().openDefaultOutput(); }
    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        return there().openInput(port, receiver);
    }

private:
    MidiService* now() const { return awaited_->service.load(); }
    MidiService& there() const
    {
        if (!now())
            throw MidiError(why_);
        return *now();
    }

    // The looking thread: sleeps a second between tries, and ends with the first service that
    // opens, which then tells the port listener that its ports are there.
    static void look(Awaited& awaited, const std::function<bool()>& worthTrying,
                     const std::function<std::unique_ptr<MidiService>()>& open)
    {
        std::unique_lock lock(awaited.mutex);
        std::unique_ptr<MidiService> service =
            retryUntilGiven(lock, awaited.wake, awaited.stopped, LookInterval, [&]() -> std::unique_ptr<MidiService> {
                std::unique_ptr<MidiService> opened = worthTrying() ? open() : nullptr;
                return opened && opened->available() ? std::move(opened) : nullptr;
            });
        if (!service)
            return;
        MidiService* found = service.get();
        awaited.found = std::move(service);
        awaited.service = found;
        if (PortListener* listener = awaited.listener) {
            found->setPortListener(listener);
            listener->portsChanged();
        }
    }

    const std::string why_;
    const std::shared_ptr<Awaited> awaited_;
};

} // namespace

std::unique_ptr<MidiService> awaitMidiService(std::string why, std::function<bool()> worthTrying,
                                              std::function<std::unique_ptr<MidiService>()> open)
{
    return std::make_unique<AwaitedMidiService>(std::move(why), std::move(worthTrying), std::move(open));
}
