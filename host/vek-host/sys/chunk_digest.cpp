#include "host/vek-host/sys/chunk_digest.h"

#include "host/vek-host/sys/usable_cpus.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace vek::host {

ChunkDigest::ChunkDigest() : may_thread_(affinity_cpu_count().value_or(1) > 1) {
    buffers_[0] = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
}

ChunkDigest::~ChunkDigest() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    chunk_handed_.notify_one();
    thread_.join();
}

std::span<std::uint8_t> ChunkDigest::next_buffer() {
    // A text of one chunk is hashed inline: a thread would cost more than it saves.
    if (may_thread_ && handed_ == 1) {
        may_thread_ = false;
        start_thread();
    }
    if (!thread_.joinable()) {
        return {buffers_[0].get(), kBufferSize};
    }
    std::unique_lock lock(mutex_);
    chunk_hashed_.wait(lock, [this] { return handed_ - hashed_ < kRingSize; });
    return {buffers_[handed_ % kRingSize].get(), kBufferSize};
}

void ChunkDigest::hand_over(std::size_t size) {
    if (!thread_.joinable()) {
        digest_.update({buffers_[0].get(), size});
        ++handed_;
        ++hashed_;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        sizes_[handed_ % kRingSize] = size;
        ++handed_;
    }
    chunk_handed_.notify_one();
}

std::string ChunkDigest::hex_digest() {
    if (thread_.joinable()) {
        std::unique_lock lock(mutex_);
        chunk_hashed_.wait(lock, [this] { return hashed_ == handed_; });
    }
    return digest_.hex_digest();
}

void ChunkDigest::start_thread() {
    // Where a ring turns, the chunk in buffer 0 is already in the digest: the count of chunks
    // names the buffer of each.
    for (std::size_t slot = 1; slot < kRingSize; ++slot) {
        buffers_[slot] = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    }
    sigset_t all{};
    sigset_t previous{};
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        thread_ = std::thread(&ChunkDigest::hash_chunks, this);
    } catch (const std::system_error&) {
        // No thread to be had (a limit on threads or on memory): the digest stays inline.
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ChunkDigest::hash_chunks() {
    std::unique_lock lock(mutex_);
    while (true) {
        chunk_handed_.wait(lock, [this] { return stopping_ || hashed_ < handed_; });
        if (stopping_) {
            return;
        }
        std::size_t slot = hashed_ % kRingSize;
        std::span<const std::uint8_t> chunk(buffers_[slot].get(), sizes_[slot]);
        lock.unlock();
        digest_.update(chunk);
        lock.lock();
        ++hashed_;
        chunk_hashed_.notify_one();
    }
}

} // namespace vek::host
