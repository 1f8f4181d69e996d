// The frame that hands a call to a process that serves calls: every field of the head and every
// clause of the arrays comes back as it was sent, into a challenge that held another before; a
// head cut short, running on or naming arrays too large to hold, and arrays whose clauses do not
// add up, are refused.
#include "host/vek-host/run/call_frame.h"

#include "host/vek-host/sys/byte_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using vek::host::CallHead;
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

// Storage aligned for a clause end, as the mapping of a memory file is.
class Arrays {
public:
    explicit Arrays(std::size_t size) : words_((size + 7) / 8 + 1) {}
    std::byte* bytes() { return reinterpret_cast<std::byte*>(words_.data()); }

private:
    std::vector<std::uint64_t> words_;
};

std::string head_of(const FramedCall& call, const FlatChallenge& challenge) {
    std::string head;
    vek::host::append_call_head(head, call, challenge);
    return head;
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
    FlatChallenge challenge = challenge_of({{9, 9, 9}, {8}, {7, 7}, {6}, {5, 5, 5, 5, 5}}, 9, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clauses " << c.challenge.num_clauses());
        Arrays arrays(vek::host::call_arrays_size(c.challenge));
        vek::host::write_call_arrays(arrays.bytes(), c.challenge);
        std::optional<CallHead> head = vek::host::decode_call_head(head_of(c.call, c.challenge));
        ASSERT_TRUE(head);
        EXPECT_EQ(head->call.fuel, c.call.fuel);
        EXPECT_EQ(head->call.hyperparameters, c.call.hyperparameters);
        EXPECT_EQ(head->call.lent_bytes, c.call.lent_bytes);
        EXPECT_EQ(head->arrays_size(), vek::host::call_arrays_size(c.challenge));
        ASSERT_TRUE(vek::host::take_call_arrays(*head, arrays.bytes(), challenge));
        EXPECT_EQ(challenge, c.challenge);
    }
}

TEST(CallFrameTest, RefusesArraysWhoseClausesDoNotAddUp) {
    const std::vector<std::int32_t> literals = {1, -2, 3, -1};
    struct Case {
        const char* what;
        std::vector<std::size_t> ends;
    };
    const Case cases[] = {
        {"an end before the one before it", {3, 2, 4}},
        {"an end past the literals", {3, 5}},
        {"the last literal in no clause", {3}},
        {"literals but no clause", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallHead head;
        head.clauses = c.ends.size();
        head.literals = literals.size();
        Arrays arrays(head.arrays_size());
        auto* ends = reinterpret_cast<std::size_t*>(arrays.bytes());
        std::copy(c.ends.begin(), c.ends.end(), ends);
        std::copy(literals.begin(), literals.end(),
                  reinterpret_cast<std::int32_t*>(ends + c.ends.size()));
        FlatChallenge challenge = challenge_of({{1}}, 1, 1);
        EXPECT_FALSE(vek::host::take_call_arrays(head, arrays.bytes(), challenge));
        EXPECT_EQ(challenge.num_clauses(), 0u);
        EXPECT_TRUE(challenge.literals().empty());
    }
}

TEST(CallFrameTest, RefusesAHeadCutShortRunningOnOrOfArraysTooLargeToHold) {
    std::string whole = head_of({1, std::string("x"), 2}, challenge_of({{1, -2}, {2}}, 2, 4));
    ASSERT_TRUE(vek::host::decode_call_head(whole));
    // Short by a byte of the last count, by the whole count, or of everything; a byte too many.
    for (std::size_t size : {whole.size() - 1, whole.size() - 8, std::size_t{0}}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(vek::host::decode_call_head(whole.substr(0, size)));
    }
    EXPECT_FALSE(vek::host::decode_call_head(whole + '\0'));
    // Counts whose arrays' bytes would not fit in memory's own numbers.
    for (auto [clauses, literals] :
         {std::pair<std::uint64_t, std::uint64_t>{1ull << 62, 0}, {0, 1ull << 62}}) {
        SCOPED_TRACE(testing::Message() << clauses << " clauses, " << literals << " literals");
        std::string head = whole.substr(0, whole.size() - 16);
        vek::host::append_u64(head, clauses);
        vek::host::append_u64(head, literals);
        EXPECT_FALSE(vek::host::decode_call_head(head));
    }
}

} // namespace
