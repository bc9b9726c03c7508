// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What JACK servers leave in the file system, read without loading libjack: enough to tell
// whether trying libjack is worth it at all.

#include <sys/types.h>

#include <string>
#include <vector>

// The kind of file at `path` (S_IFSOCK, S_IFDIR, ...), 0 when there is none.
mode_t fileType(const std::string& path);

// The environment variable `name`, empty when unset. Read only on the thread that starts the
// program's services: the environment does not mix with threads.
std::string environment(const char* name);

// Where PipeWire's clients, its libjack among them, find the PipeWire server.
std::vector<std::string> pipewireSocketsHere();

// Whether one of `paths` is a socket.
bool anySocket(const std::vector<std::string>& paths);

// Whether a jackd answers under the server name `server` (empty: JACK's default): JACK2 listens on
// the socket jack_<server>_<uid>_0 in /dev/shm. A socket left by a server that died does not answer.
bool jackdAnswers(const std::string& server);
