#pragma once
// Whether anyone opened a FIFO for reading, without the reader hanging.

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// Tells whether anyone opens a FIFO for reading: a writer waits in open() until a reader comes.
// Nothing is written, so each reader that comes gets the end of the file at once instead of
// hanging; the writer then waits for the next.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path)
        : path_(QFile::encodeName(path)), writer_([this] {
              while (!ending_) {
                  const int fd = ::open(path_.constData(), O_WRONLY);
                  if (!ending_)
                      opened_ = true;
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~FifoWatch()
    {
        // The watch's own reader, kept open until the writer has gone, releases it.
        ending_ = true;
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0)
            ::close(fd);
    }
    bool opened() const { return opened_; }

private:
    QByteArray path_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> opened_{false};
    std::thread writer_;
};
