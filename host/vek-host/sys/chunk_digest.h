// The SHA-256 of a text that arrives in chunks, in buffers this class lends: the caller fills
// the next buffer, hands it over, and reads it while the digest takes it. Where the process may
// run on more than one CPU, the digest is taken on a thread of its own from the second chunk on,
// so that hashing a chunk overlaps with parsing it; otherwise each chunk is hashed as it is
// handed over. Either way the digest is the same.
//
// On a thread, the buffers form a small ring: a buffer is lent again only once its bytes are in
// the digest, and a chunk stays valid until the buffer after it is asked for. The thread blocks
// every signal (they reach the process's other threads as before) and is stopped and joined by
// the destructor, whichever way the reading ended.
#pragma once

#include "host/vek-host/sys/sha256.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace vek::host {

class ChunkDigest {
public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 17;

    ChunkDigest();
    ChunkDigest(const ChunkDigest&) = delete;
    ChunkDigest& operator=(const ChunkDigest&) = delete;
    ~ChunkDigest();

    // The buffer to fill next, kBufferSize bytes. The chunk handed over before stays valid until
    // this is called again.
    std::span<std::uint8_t> next_buffer();
    // Takes the first `size` bytes of the buffer next_buffer gave last into the digest.
    void hand_over(std::size_t size);
    // The digest of every chunk handed over so far; more may follow.
    std::string hex_digest();

private:
    static constexpr std::size_t kRingSize = 4;

    // Starts the thread and its ring; hashing stays inline where no thread is to be had.
    void start_thread();
    void hash_chunks();

    // Inline, only the first buffer is used.
    std::array<std::unique_ptr<std::uint8_t[]>, kRingSize> buffers_;
    std::array<std::size_t, kRingSize> sizes_{};
    Sha256 digest_;
    bool may_thread_;
    std::thread thread_;
    // Guards the counts and stopping_ while the thread runs; the thread alone touches digest_
    // while hashed_ < handed_.
    std::mutex mutex_;
    std::condition_variable chunk_handed_;
    std::condition_variable chunk_hashed_;
    std::uint64_t handed_ = 0;
    std::uint64_t hashed_ = 0;
    bool stopping_ = false;
};

} // namespace vek::host
