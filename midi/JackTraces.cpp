// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackTraces.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

bool anySocket(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (fileType(path) == S_IFSOCK)
            return true;
    return false;
}

bool jackdAnswers(const std::string& server)
{
    const std::string path = "/dev/shm/jack_" + (server.empty() ? std::string("default") : server) + "_"
                             + std::to_string(getuid()) + "_0";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return false;
    const bool answers = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socketFd);
    return answers;
}

