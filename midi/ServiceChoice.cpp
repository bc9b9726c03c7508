// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiService.h"

#include "AlsaMidi.h"
#include "JackMidi.h"
#include "JackTraces.h"
#include "MidiErrors.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Stands in when the machine offers no MIDI service: no ports, and every opening says why.
class UnavailableMidiService final : public MidiService {
public:
    explicit UnavailableMidiService(std::string why) : why_(std::move(why)) {}
    std::string name() const override { return "none"; }
    bool available() const override { return false; }
    std::string whyUnavailable() const override { return why_; }
    std::vector<std::string> outputPorts() override { return {}; }
    std::vector<std::string> inputPorts() override { return {}; }
    std::string defaultOutputName() const override { return "(no MIDI service)"; }
    std::unique_ptr<MidiOutputLink> openOutput(const std::string&) override { throw MidiError(why_); }
    std::unique_ptr<MidiOutputLink> openDefaultOutput() override { throw MidiError(why_); }
    std::unique_ptr<MidiInputLink> openInput(const std::string&, MidiReceiver&) override { throw MidiError(why_); }

private:
    std::string why_;
};

std::unique_ptr<MidiService> unavailable(const std::string& why)
{
    return std::make_unique<UnavailableMidiService>(why);
}

// The directory the running program was started from, which the module is found relative to.
std::string programDirectory()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size())
        return ".";
    path.resize(std::size_t(length));
    return path.substr(0, path.rfind('/'));
}

// The entry `entry` of the module `file`, which alone links a service's library, so that the
// library is loaded only when its service is tried: beside the program in the build tree, in
// VANTREL_MODULE_DIR (relative to the program's folder) once installed; never from a folder the
// environment names. Kept for the rest of the process: the service and its links run its code.
// Null with the loader's words in `failure`.
void* moduleEntry(const char* file, const char* entry, std::string& failure)
{
    const std::string directory = programDirectory();
    for (const std::string& path : {directory + "/" + file, directory + "/" VANTREL_MODULE_DIR "/" + file}) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure += (failure.empty() ? "" : "; ") + std::string(dlerror());
            continue;
        }
        void* found = dlsym(handle, entry);
        failure = found ? "" : dlerror();
        return found;
    }
    return nullptr;
}

// Why the ALSA sequencer cannot be opened without asking libasound (whose complaints would reach
// the terminal), empty when its device is there.
std::string sequencerDeviceMissing()
{
    if (access("/dev/snd/seq", R_OK | W_OK) == 0)
        return {};
    return std::string("/dev/snd/seq: ") + std::strerror(errno);
}

// The ALSA service from its module, loaded the first time a sequencer is there. Null with the
// reason in `why`; `moduleMissing` tells whether the module itself could not be loaded.
std::unique_ptr<MidiService> openAlsa(const std::string& clientName, std::string& why, bool& moduleMissing)
{
    why = sequencerDeviceMissing();
    if (!why.empty())
        return nullptr;
    struct Module {
        decltype(&vantrelOpenAlsaMidiService) entry = nullptr;
        std::string failure;
    };
    static const Module module = [] {
        Module loaded;
        loaded.entry = reinterpret_cast<decltype(loaded.entry)>(
            moduleEntry(VANTREL_ALSA_MODULE, AlsaModuleEntry, loaded.failure));
        return loaded;
    }();
    moduleMissing = !module.entry;
    if (!module.entry) {
        why = module.failure;
        return nullptr;
    }
    return std::unique_ptr<MidiService>(module.entry(clientName.c_str(), &why));
}

enum class Libjack { Missing, System, PipeWire };
// Meets the JACK module's need of libjack before it is loaded (below).
Libjack chooseLibjack(const std::string& server, std::string& why);

// The JACK service from its module, loaded the first time JACK is tried. Null with the reason in
// `why`; `moduleMissing` tells whether the module itself could not be loaded (rather than the
// libjack it needs).
std::unique_ptr<MidiService> openJack(const std::string& clientName, const std::string& server, std::string& why,
                                      bool& moduleMissing)
{
    struct Module {
        decltype(&vantrelOpenJackMidiService) entry = nullptr;
        std::string failure; // the loader's words when there is no entry
        Libjack libjack = Libjack::Missing;
    };
    static const Module module = [&server] {
        Module loaded;
        loaded.libjack = chooseLibjack(server, loaded.failure);
        if (loaded.libjack != Libjack::Missing)
            loaded.entry = reinterpret_cast<decltype(loaded.entry)>(
                moduleEntry(VANTREL_JACK_MODULE, JackModuleEntry, loaded.failure));
        return loaded;
    }();
    moduleMissing = !module.entry && module.libjack != Libjack::Missing;
    if (!module.entry) {
        why = module.failure;
        return nullptr;
    }
    // A server name is a jackd's; PipeWire's libjack would take it for a PipeWire remote's.
    const std::string& serverName = module.libjack == Libjack::PipeWire ? std::string() : server;
    return std::unique_ptr<MidiService>(module.entry(clientName.c_str(), serverName.c_str(), &why));
}

// PipeWire's own libjack, which reaches PipeWire's graph where jackd's reaches a jackd. Debian's
// pipewire-jack puts it in <libdir>/pipewire-0.3/jack, out of the loader's way, for pw-jack to
// put first; <libdir> is the C library's folder (under /usr too where /lib is not merged into it).
// Empty when it is not installed.
std::string pipewireJackLibrary()
{
    Dl_info libc{};
    if (!dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &libc) || !libc.dli_fname)
        return "";
    const std::string libcPath = libc.dli_fname;
    const std::string libdir = libcPath.substr(0, libcPath.rfind('/'));
    for (const std::string& directory : {libdir, "/usr" + libdir}) {
        const std::string path = directory + "/pipewire-0.3/jack/libjack.so.0";
        if (fileType(path) == S_IFREG)
            return path;
    }
    return "";
}

// Meets the JACK module's need of libjack.so.0: by the system's libjack (jackd's) where a jackd
// answers or PipeWire does not run, otherwise by PipeWire's, loaded first and for all, so that a
// desktop with PipeWire and no jackd needs no pw-jack. Missing, with the reason in `why`, when
// PipeWire runs without its libjack.
Libjack chooseLibjack(const std::string& server, std::string& why)
{
    if (!anySocket(pipewireSocketsHere()) || jackdAnswers(server))
        return Libjack::System;
    const std::string library = pipewireJackLibrary();
    if (library.empty()) {
        why = midi_errors::pipewireJackMissing();
        return Libjack::Missing;
    }
    if (!dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        why = dlerror();
        return Libjack::Missing;
    }
    return Libjack::PipeWire;
}

} // namespace

bool jackServerMayRun(const std::string& shmDirectory, const std::vector<std::string>& pipewireSockets)
{
    if (anySocket(pipewireSockets))
        return true;
    DIR* directory = opendir(shmDirectory.c_str());
    if (!directory)
        return false;
    bool found = false;
    for (const dirent* entry; !found && (entry = readdir(directory));) {
        const std::string name = entry->d_name;
        const mode_t type = fileType(shmDirectory + "/" + name);
        found = (name.rfind("jack_", 0) == 0 && type == S_IFSOCK)
                || ((name == "jack" || name.rfind("jack-", 0) == 0) && type == S_IFDIR);
    }
    closedir(directory);
    return found;
}

bool isMidiServiceName(const std::string& name)
{
    return name == "alsa" || name == "jack";
}

MidiServiceChoice MidiServiceChoice::ofProcess(const std::string& named)
{
    return {named, environment("VANTREL_MIDI"), environment("JACK_DEFAULT_SERVER")};
}

std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName, const std::string& named)
{
    return openSystemMidiService(clientName, MidiServiceChoice::ofProcess(named));
}

namespace {

// The service the choice asks for, or null with a plain account of what was tried in `why`.
std::unique_ptr<MidiService> openChosen(const std::string& clientName, const MidiServiceChoice& choice,
                                        std::string& why)
{
    std::string wanted = choice.named;
    std::string from = "the command line";
    if (wanted.empty()) {
        wanted = choice.fromEnvironment;
        from = "VANTREL_MIDI";
    }
    if (!wanted.empty() && !isMidiServiceName(wanted)) {
        why = midi_errors::unknownService(wanted, from);
        return nullptr;
    }

    std::string alsaWhy, jackWhy;
    bool moduleMissing = false;
    if (wanted != "jack") {
        if (auto alsa = openAlsa(clientName, alsaWhy, moduleMissing))
            return alsa;
        if (wanted == "alsa") {
            why = moduleMissing ? midi_errors::alsaModuleMissing(alsaWhy) : midi_errors::alsaUnavailable(alsaWhy);
            return nullptr;
        }
        if (moduleMissing)
            alsaWhy = midi_errors::alsaModuleNotLoaded(alsaWhy);
    }
    if (wanted.empty() && !jackServerMayRun("/dev/shm", pipewireSocketsHere())) {
        jackWhy = midi_errors::noJackServerRunning(choice.jackServer);
        why = midi_errors::noService(alsaWhy, jackWhy);
        return nullptr;
    }
    if (auto jack = openJack(clientName, choice.jackServer, jackWhy, moduleMissing))
        return jack;
    if (moduleMissing)
        why = wanted == "jack" ? midi_errors::jackModuleMissing(jackWhy)
                               : midi_errors::noServiceWithoutModule(alsaWhy, jackWhy);
    else
        why = wanted == "jack" ? midi_errors::jackUnavailable(jackWhy) : midi_errors::noService(alsaWhy, jackWhy);
    return nullptr;
}

} // namespace

std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName, const MidiServiceChoice& choice)
{
    std::string why;
    std::unique_ptr<MidiService> service = openChosen(clientName, choice, why);
    return service ? std::move(service) : unavailable(why);
}

std::unique_ptr<MidiService> openOrAwaitSystemMidiService(const std::string& clientName,
                                                          const MidiServiceChoice& choice)
{
    std::string why;
    if (std::unique_ptr<MidiService> service = openChosen(clientName, choice, why))
        return service;
    const std::string wanted = choice.named.empty() ? choice.fromEnvironment : choice.named;
    if (!wanted.empty() && !isMidiServiceName(wanted))
        return unavailable(why);
    // Only where the service has left a trace: a sequencer's device, a JACK server's socket.
    const auto worthTrying = [wanted] {
        return (wanted != "jack" && sequencerDeviceMissing().empty())
               || (wanted != "alsa" && jackServerMayRun("/dev/shm", pipewireSocketsHere()));
    };
    return awaitMidiService(why, worthTrying, [clientName, choice] { return openSystemMidiService(clientName, choice); });
}
