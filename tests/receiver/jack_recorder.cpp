// SPDX-License-Identifier: GPL-3.0-or-later
// A JACK client with one MIDI sink that writes every message it receives to standard output,
// one message a line as hex bytes ("B0 63 7F"), in arrival order, flushed line by line: what
// reaches a real sink, in the form render.mjs reads.
//
//   jack_recorder SERVER CLIENT
//
// Opens the client CLIENT (exactly that name) with the sink CLIENT:in on the JACK server SERVER,
// then writes "# recording CLIENT:in" once the sink can be connected. Ends on SIGTERM or SIGINT,
// or when the server shuts down (exit status 1). Messages the process cycle could not hand on
// (the ring full) are counted on standard error, and the exit status is then 1.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<bool> serverGone{false};

struct Recorder {
    jack_port_t* sink = nullptr;
    // Each message as its size (a std::uint32_t) then its bytes: the process thread writes,
    // the main thread reads and prints.
    jack_ringbuffer_t* ring = nullptr;
    std::atomic<unsigned long> lost{0};
};

int process(jack_nframes_t frames, void* arg)
{
    auto* recorder = static_cast<Recorder*>(arg);
    void* buffer = jack_port_get_buffer(recorder->sink, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        const auto size = static_cast<std::uint32_t>(event.size);
        if (jack_ringbuffer_write_space(recorder->ring) < sizeof size + size) {
            recorder->lost.fetch_add(1);
            continue;
        }
        jack_ringbuffer_write(recorder->ring, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(recorder->ring, reinterpret_cast<const char*>(event.buffer), size);
    }
    return 0;
}

void onShutdown(void*)
{
    serverGone = true;
}

void onSignal(int)
{
    stopRequested = true;
}

// Prints every whole message waiting in the ring. The process thread writes a message's size
// before its bytes, so a message counts as there only once both are.
void printWaiting(Recorder& recorder, std::vector<unsigned char>& message)
{
    std::uint32_t size = 0;
    while (jack_ringbuffer_peek(recorder.ring, reinterpret_cast<char*>(&size), sizeof size) == sizeof size
           && jack_ringbuffer_read_space(recorder.ring) >= sizeof size + size) {
        jack_ringbuffer_read_advance(recorder.ring, sizeof size);
        message.resize(size);
        jack_ringbuffer_read(recorder.ring, reinterpret_cast<char*>(message.data()), size);
        std::string line;
        for (std::uint32_t i = 0; i < size; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", message[i]);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SERVER CLIENT\n", argv[0]);
        return 2;
    }
    const char* server = argv[1];
    const char* name = argv[2];

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        name, jack_options_t(JackNoStartServer | JackServerName | JackUseExactName), &status, server);
    if (!client) {
        std::fprintf(stderr, "jack_recorder: cannot open client %s on server %s (status 0x%x)\n", name, server,
                     unsigned(status));
        return 1;
    }
    Recorder recorder;
    recorder.ring = jack_ringbuffer_create(1 << 20);
    recorder.sink = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!recorder.ring || !recorder.sink) {
        std::fprintf(stderr, "jack_recorder: cannot make the sink\n");
        return 1;
    }
    jack_set_process_callback(client, process, &recorder);
    jack_on_shutdown(client, onShutdown, nullptr);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "jack_recorder: cannot activate the client\n");
        return 1;
    }
    std::printf("# recording %s\n", jack_port_name(recorder.sink));
    std::fflush(stdout);

    std::vector<unsigned char> message;
    while (!stopRequested && !serverGone) {
        printWaiting(recorder, message);
        usleep(1000);
    }
    if (serverGone) {
        printWaiting(recorder, message);
        std::fprintf(stderr, "jack_recorder: the server shut down\n");
        return 1; // its client is left to libjack: closing it would wait for a dead server
    }
    jack_deactivate(client);
    printWaiting(recorder, message);
    jack_client_close(client);
    jack_ringbuffer_free(recorder.ring);
    if (const unsigned long lost = recorder.lost.load()) {
        std::fprintf(stderr, "jack_recorder: %lu messages lost, the ring was full\n", lost);
        return 1;
    }
    return 0;
}
