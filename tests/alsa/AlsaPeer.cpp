// Another program on the ALSA sequencer: a port others can write to and one they can read
// from, both named after argv[1]. Says "ready" once they exist and lives until stdin closes.
#include <RtMidi.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    RtMidiIn writable(RtMidi::LINUX_ALSA, argv[1]);
    writable.openVirtualPort(argv[1]);
    RtMidiOut readable(RtMidi::LINUX_ALSA, argv[1]);
    readable.openVirtualPort(argv[1]);
    std::puts("ready");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}
