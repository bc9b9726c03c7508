/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The floor for `vantrel --set`: a bare JACK client that connects a MIDI output to PORT, sends the
 * given 3-byte messages in one cycle, waits until the cycle after has run, so that the receiver
 * has read them, and closes.
 *   bare_jack_send PORT HEX-BYTE...   (a multiple of three bytes) */
#include <jack/jack.h>
#include <jack/midiport.h>

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static jack_port_t* out;
static unsigned char* bytes;
static size_t count;
static atomic_int cyclesSinceSent = -1; /* -1 while not sent */

static int process(jack_nframes_t frames, void* unused)
{
    (void)unused;
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    if (atomic_load(&cyclesSinceSent) < 0) {
        for (size_t i = 0; i + 3 <= count; i += 3)
            jack_midi_event_write(buffer, 0, bytes + i, 3);
        atomic_store(&cyclesSinceSent, 0);
    } else {
        atomic_fetch_add(&cyclesSinceSent, 1);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 2) % 3 != 0) {
        fprintf(stderr, "usage: bare_jack_send PORT HEX-BYTE... (three a message)\n");
        return 2;
    }
    count = (size_t)(argc - 2);
    bytes = malloc(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (unsigned char)strtoul(argv[i + 2], NULL, 16);

    jack_client_t* client = jack_client_open("bare-send", JackNoStartServer, NULL);
    if (!client) {
        fprintf(stderr, "bare_jack_send: no JACK server\n");
        return 3;
    }
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    /* Connected before the first cycle can send. */
    atomic_store(&cyclesSinceSent, 1 << 30);
    jack_set_process_callback(client, process, NULL);
    if (!out || jack_activate(client) != 0 || jack_connect(client, jack_port_name(out), argv[1]) != 0) {
        fprintf(stderr, "bare_jack_send: cannot connect to %s\n", argv[1]);
        jack_client_close(client);
        return 4;
    }
    atomic_store(&cyclesSinceSent, -1);
    const struct timespec nap = {0, 200000};
    while (atomic_load(&cyclesSinceSent) < 2)
        nanosleep(&nap, NULL);
    jack_client_close(client);
    free(bytes);
    return 0;
}
