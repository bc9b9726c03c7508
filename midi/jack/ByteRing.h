// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-producer single-consumer byte ring: one thread writes, one thread reads, neither
// locks, waits or allocates. A record written in one write() becomes visible to the reader
// whole. Positions count bytes since the last reset and never wrap back.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class ByteRing {
public:
    explicit ByteRing(std::size_t capacity) // a power of two
        : data_(std::make_unique<std::uint8_t[]>(capacity)), capacity_(capacity)
    {
    }

    // Only while neither side uses the ring.
    void reset()
    {
        head_ = 0;
        tail_ = 0;
    }

    // Producer side: the two parts as one record, or nothing when they do not fit.
    bool write(const void* a, std::size_t na, const void* b, std::size_t nb)
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (na + nb > capacity_ - (head - tail_.load(std::memory_order_acquire)))
            return false;
        copyIn(head, a, na);
        copyIn(head + na, b, nb);
        head_.store(head + na + nb, std::memory_order_release);
        return true;
    }
    std::size_t writePosition() const { return head_.load(std::memory_order_relaxed); }

    // Consumer side.
    std::size_t readable() const
    {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
    }
    void peek(std::size_t offset, void* to, std::size_t n) const
    {
        if (n == 0) // an empty record may come with no memory at all
            return;
        const std::size_t at = (tail_.load(std::memory_order_relaxed) + offset) & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - at);
        std::memcpy(to, data_.get() + at, first);
        std::memcpy(static_cast<std::uint8_t*>(to) + first, data_.get(), n - first);
    }
    void consume(std::size_t n) { tail_.store(tail_.load(std::memory_order_relaxed) + n, std::memory_order_release); }
    // Either side: how far the consumer has got.
    std::size_t readPosition() const { return tail_.load(std::memory_order_acquire); }

private:
    void copyIn(std::size_t position, const void* from, std::size_t n)
    {
        if (n == 0)
            return;
        const std::size_t at = position & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - at);
        std::memcpy(data_.get() + at, from, first);
        std::memcpy(data_.get(), static_cast<const std::uint8_t*>(from) + first, n - first);
    }

    const std::unique_ptr<std::uint8_t[]> data_;
    const std::size_t capacity_;
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};
