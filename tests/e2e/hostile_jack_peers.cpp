// Two JACK clients with port names of a hostile neighbour's choosing, for a test of the built
// program: a synth whose sink and a sequencer whose source bear the names given. It writes the
// settings file so that the program chooses both, prints "ready", then follows the commands on
// standard input, one a line, printing "done" after each: "synth-away" closes the synth's client,
// "start" sends a MIDI Start from the sequencer's source. It ends at the end of its input. Its
// clients are on the server JACK_DEFAULT_SERVER names, as the program's are.
//   hostile_jack_peers <settings file> <sink port name> <source port name>

#include "JackServer.h"

#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <settings file> <sink port name> <source port name>\n", argv[0]);
        return 2;
    }
    if (const char* server = std::getenv("JACK_DEFAULT_SERVER"))
        useTestServer(server);
    TestPeer synth("hostile-synth", argv[2], "out");
    TestPeer sequencer("hostile-sequencer", "in", argv[3]);
    if (!synth.isOpen() || !sequencer.isOpen()) {
        std::fprintf(stderr, "the JACK clients could not be opened\n");
        return 1;
    }
    {
        QSettings settings(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
        settings.setValue("Output-Device", 0);
        settings.setValue("Output-Device-Name", QString::fromStdString(synth.sinkName()));
        settings.setValue("Input-Device", 1);
        settings.setValue("Input-Device-Name", QString::fromStdString(sequencer.sourceName()));
    }
    std::cout << "ready" << std::endl;
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "synth-away") {
            synth.goAway();
        } else if (command == "start") {
            if (!sequencer.send({{0xFA}})) {
                std::fprintf(stderr, "the Start was not sent\n");
                return 1;
            }
        } else {
            std::fprintf(stderr, "unknown command: %s\n", command.c_str());
            return 2;
        }
        std::cout << "done" << std::endl;
    }
    return 0;
}
