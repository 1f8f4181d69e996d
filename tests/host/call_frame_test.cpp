// The frame that hands a call to a process that serves calls: every field comes back as it was
// sent, into a challenge that held another before, and a frame whose clauses do not add up is
// refused.
#include "host/vek-host/run/call_frame.h"

#include "host/vek-host/sys/byte_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using vek::host::FlatChallenge;
using vek::host::FramedCall;

FlatChallenge challenge_of(const std::vector<std::vector<std::int32_t>>& clauses,
                           std::uint64_t num_variables, std::uint8_t seed_byte) {
    FlatChallenge challenge;
    for (const std::vector<std::int32_t>& clause : clauses) {
        challenge.add_clause(clause);
    }
    challenge.num_variables = num_variables;
    challenge.seed[0] = seed_byte;
    challenge.seed[31] = 0xa5;
    return challenge;
}

std::string frame_of(const FramedCall& call, const FlatChallenge& challenge) {
    std::string frame;
    vek::host::append_call_frame(frame, call, challenge);
    return frame;
}

// The frame's fields up to the clause ends, laid out as append_call_frame lays them out.
std::string head_of(std::uint64_t num_variables) {
    std::string head;
    vek::host::append_i64(head, 5);
    vek::host::append_u64(head, 0);
    vek::host::append_u64(head, 64);
    vek::host::append_bytes(head, std::string(32, 's'));
    vek::host::append_u64(head, num_variables);
    return head;
}

template <typename T>
void append_values(std::string& out, const std::vector<T>& values) {
    vek::host::append_bytes(
        out, {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)});
}

TEST(CallFrameTest, DecodesWhatWasSentIntoAChallengeThatHeldAnother) {
    struct Case {
        FramedCall call;
        FlatChallenge challenge;
    };
    // No clause, an empty clause among others of several lengths, and a text (an empty one
    // too) or none: each field its own value, so that one read in another's place shows.
    const Case cases[] = {
        {{-3, std::nullopt, 0}, challenge_of({}, 0, 1)},
        {{1ll << 40, std::string("{\"a\": 1}"), 1234},
         challenge_of({{1, -2, 3}, {}, {-4}, {2, 5, -1, 4}}, 5, 2)},
        {{7, std::string(), 99}, challenge_of({{-1, 2, 3}, {3, -2, 1}}, 3, 3)},
    };
    FramedCall call{11, std::string("left over"), 77};
    FlatChallenge challenge = challenge_of({{9, 9, 9}, {8}, {7, 7}, {6}, {5, 5, 5, 5, 5}}, 9, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clauses " << c.challenge.num_clauses());
        ASSERT_TRUE(vek::host::decode_call_frame(frame_of(c.call, c.challenge), call, challenge));
        EXPECT_EQ(call.fuel, c.call.fuel);
        EXPECT_EQ(call.hyperparameters, c.call.hyperparameters);
        EXPECT_EQ(call.lent_bytes, c.call.lent_bytes);
        EXPECT_EQ(challenge, c.challenge);
    }
}

TEST(CallFrameTest, RefusesAFrameWhoseClausesDoNotAddUp) {
    const std::vector<std::int32_t> literals = {1, -2, 3, -1};
    struct Case {
        const char* what;
        std::vector<std::size_t> ends;
        std::vector<std::int32_t> literals;
    };
    const Case cases[] = {
        {"an end before the one before it", {3, 2, 4}, literals},
        {"an end past the literals", {3, 5}, literals},
        {"the last literal in no clause", {3}, literals},
        {"literals but no clause", {}, literals},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string frame = head_of(3);
        append_values(frame, c.ends);
        append_values(frame, c.literals);
        FramedCall call;
        FlatChallenge challenge = challenge_of({{1}}, 1, 1);
        EXPECT_FALSE(vek::host::decode_call_frame(frame, call, challenge));
        EXPECT_EQ(challenge.num_clauses(), 0u);
    }
}

TEST(CallFrameTest, RefusesAFrameCutShortOrRunningOn) {
    std::string whole = frame_of({1, std::string("x"), 2}, challenge_of({{1, -2}, {2}}, 2, 4));
    FramedCall call;
    FlatChallenge challenge;
    ASSERT_TRUE(vek::host::decode_call_frame(whole, call, challenge));
    // Short by a byte of the literals, of a whole literal, or of all; a byte too many.
    for (std::size_t size : {whole.size() - 1, whole.size() - 4, std::size_t{0}}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(vek::host::decode_call_frame(whole.substr(0, size), call, challenge));
    }
    EXPECT_FALSE(vek::host::decode_call_frame(whole + '\0', call, challenge));
}

} // namespace
