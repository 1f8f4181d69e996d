// The digest of chunks handed over through ChunkDigest's buffers: the SHA-256 of their bytes in
// order, whether they are hashed inline (one CPU allowed) or on its thread, and a digest left
// before its last chunk is taken ends without waiting for it.
#include "host/vek-host/sys/chunk_digest.h"
#include "host/vek-host/sys/sha256.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using vek::host::ChunkDigest;

// Holds the process on the first CPU of its affinity mask while it lives.
class OneCpu {
public:
    OneCpu() {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;
    ~OneCpu() { sched_setaffinity(0, sizeof all_, &all_); }

private:
    cpu_set_t all_{};
};

// Hands `text` over in chunks of the sizes given in turn (each at most a buffer).
std::string digest_in_chunks(const std::string& text, const std::vector<std::size_t>& sizes) {
    ChunkDigest digest;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < text.size(); ++turn) {
        std::span<std::uint8_t> buffer = digest.next_buffer();
        std::size_t size = std::min({sizes[turn % sizes.size()], text.size() - at, buffer.size()});
        std::memcpy(buffer.data(), text.data() + at, size);
        digest.hand_over(size);
        at += size;
    }
    return digest.hex_digest();
}

std::string sample_text(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (i * 7919 + i / 4099) % 26);
    }
    return text;
}

TEST(ChunkDigest, TheDigestIsThatOfTheChunksInOrderInlineAndOnItsThread) {
    const std::string text = sample_text(3 * ChunkDigest::kBufferSize + 12345);
    const std::string expected = vek::host::sha256_hex(text);
    const std::vector<std::vector<std::size_t>> cuts = {
        {ChunkDigest::kBufferSize}, {1, 64, 65, 4096, ChunkDigest::kBufferSize - 1}, {7, 3}};
    for (bool one_cpu : {false, true}) {
        SCOPED_TRACE(one_cpu ? "one CPU" : "every CPU of the mask");
        std::optional<OneCpu> held;
        if (one_cpu) {
            held.emplace();
        }
        for (const std::vector<std::size_t>& sizes : cuts) {
            EXPECT_EQ(digest_in_chunks(text, sizes), expected);
        }
        EXPECT_EQ(digest_in_chunks("", {1}), vek::host::sha256_hex(""));
    }
}

TEST(ChunkDigest, MoreChunksMayFollowADigestAndALeftDigestEnds) {
    const std::string text = sample_text(ChunkDigest::kBufferSize);
    ChunkDigest digest;
    for (int chunk = 0; chunk < 3; ++chunk) {
        std::span<std::uint8_t> buffer = digest.next_buffer();
        std::memcpy(buffer.data(), text.data(), text.size());
        digest.hand_over(text.size());
    }
    EXPECT_EQ(digest.hex_digest(), vek::host::sha256_hex(text + text + text));
    for (int chunk = 0; chunk < 20; ++chunk) {
        std::span<std::uint8_t> buffer = digest.next_buffer();
        std::memcpy(buffer.data(), text.data(), text.size());
        digest.hand_over(text.size());
    }
    // Destroyed with chunks still to hash: the thread stops and is joined.
}

} // namespace
