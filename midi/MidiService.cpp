#include "MidiService.h"

#include "AlsaMidi.h"
#include "JackMidi.h"
#include "MidiErrors.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Stands in when the machine offers no MIDI service: no ports, and every opening says why.
class UnavailableMidiService final : public MidiService {
public:
    explicit UnavailableMidiService(std::string why) : why_(std::move(why)) {}
    std::string name() const override { return "none"; }
    bool available() const override { return false; }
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

// The JACK service, from the module that alone links libjack, loaded on the first call and kept
// for the rest of the process: the service and its links run its code. Beside the program in
// the build tree, in VANTREL_MODULE_DIR (relative to the program's folder) once installed; never
// from a folder the environment names. Null with the reason in `why`; `moduleMissing` tells
// whether the module itself could not be loaded.
std::unique_ptr<MidiService> openJack(const std::string& clientName, std::string& why, bool& moduleMissing)
{
    struct Module {
        decltype(&vantrelOpenJackMidiService) entry = nullptr;
        std::string failure; // dlerror's words when there is no entry
    };
    static const Module module = [] {
        const std::string directory = programDirectory();
        Module loaded;
        for (const std::string& path : {directory + "/" VANTREL_JACK_MODULE,
                                        directory + "/" VANTREL_MODULE_DIR "/" VANTREL_JACK_MODULE}) {
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                loaded.failure += (loaded.failure.empty() ? "" : "; ") + std::string(dlerror());
                continue;
            }
            loaded.entry = reinterpret_cast<decltype(loaded.entry)>(dlsym(handle, JackModuleEntry));
            loaded.failure = loaded.entry ? "" : dlerror();
            break;
        }
        return loaded;
    }();
    moduleMissing = !module.entry;
    if (moduleMissing) {
        why = module.failure;
        return nullptr;
    }
    return std::unique_ptr<MidiService>(module.entry(clientName.c_str(), &why));
}

// The kind of file at `path` (S_IFSOCK, S_IFDIR, ...), 0 when there is none.
mode_t fileType(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where PipeWire's clients, its libjack among them, find the PipeWire server.
std::vector<std::string> pipewireSocketsHere()
{
    std::string remote = environment("PIPEWIRE_REMOTE");
    if (remote.empty())
        remote = "pipewire-0";
    if (remote.front() == '/')
        return {remote};
    std::vector<std::string> sockets;
    for (const std::string& directory : {environment("PIPEWIRE_RUNTIME_DIR"), environment("XDG_RUNTIME_DIR"),
                                         std::string("/run/pipewire")})
        if (!directory.empty())
            sockets.push_back(directory + "/" + remote);
    return sockets;
}

} // namespace

bool jackServerMayRun(const std::string& shmDirectory, const std::vector<std::string>& pipewireSockets)
{
    for (const std::string& socket : pipewireSockets)
        if (fileType(socket) == S_IFSOCK)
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

std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName, const std::string& choice)
{
    std::string wanted = choice;
    std::string from = "the command line";
    if (wanted.empty()) {
        wanted = environment("VANTREL_MIDI");
        from = "VANTREL_MIDI";
    }
    if (!wanted.empty() && !isMidiServiceName(wanted))
        return unavailable(midi_errors::unknownService(wanted, from));

    std::string alsaWhy, jackWhy;
    if (wanted != "jack") {
        try {
            return openAlsaMidiService(clientName);
        } catch (const MidiError& e) {
            alsaWhy = e.what();
        }
        if (wanted == "alsa")
            return unavailable(midi_errors::alsaUnavailable(alsaWhy));
    }
    if (wanted.empty() && !jackServerMayRun("/dev/shm", pipewireSocketsHere())) {
        jackWhy = midi_errors::noJackServerRunning(environment("JACK_DEFAULT_SERVER"));
        return unavailable(midi_errors::noService(alsaWhy, jackWhy));
    }
    bool moduleMissing = false;
    if (auto jack = openJack(clientName, jackWhy, moduleMissing))
        return jack;
    if (moduleMissing)
        return unavailable(wanted == "jack" ? midi_errors::jackModuleMissing(jackWhy)
                                            : midi_errors::noServiceWithoutModule(alsaWhy, jackWhy));
    return unavailable(wanted == "jack" ? midi_errors::jackUnavailable(jackWhy)
                                        : midi_errors::noService(alsaWhy, jackWhy));
}
