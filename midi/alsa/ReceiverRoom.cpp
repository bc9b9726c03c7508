// SPDX-License-Identifier: GPL-3.0-or-later
// On the kernel's own structure: libasound asks for its own client's pool only, and its headers
// do not mix with the kernel's in one file.
#include "ReceiverRoom.h"

#include <sound/asequencer.h>
#include <sys/ioctl.h>

#include <cstring>

int inputRoom(int sequencerFd, int client)
{
    snd_seq_client_pool pool;
    std::memset(&pool, 0, sizeof pool);
    pool.client = client;
    if (::ioctl(sequencerFd, SNDRV_SEQ_IOCTL_GET_CLIENT_POOL, &pool) < 0 || pool.input_pool <= 0)
        return -1;
    return pool.input_free;
}
