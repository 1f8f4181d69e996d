#include "host/vek-host/io/solution_reader.h"

#include "host/vek-host/io/competition_model.h"
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/io/text_within_limit.h"
#include "host/vek-host/sys/errors.h"

#include <array>
#include <optional>
#include <string_view>

namespace vek::host {
namespace {

constexpr std::string_view kSpace = " \t\r\n";
// The longest word an output of a solver begins with (UNSAT, INDET).
constexpr std::size_t kLongestFirstWord = 5;

[[noreturn]] void reject(const std::string& reason) {
    throw InputError(std::string(kSolutionFormExpectation) + ": " + reason);
}

enum class ByteClass : std::uint8_t { other, character, space };

constexpr std::array<ByteClass, 256> byte_classes() {
    std::array<ByteClass, 256> classes{};
    for (char c : kSolutionTextCharacters) {
        classes[static_cast<unsigned char>(c)] = ByteClass::character;
    }
    for (char c : kSpace) {
        classes[static_cast<unsigned char>(c)] = ByteClass::space;
    }
    return classes;
}

constexpr std::array<ByteClass, 256> kByteClasses = byte_classes();

ByteClass class_of(char byte) noexcept {
    return kByteClasses[static_cast<unsigned char>(byte)];
}

// The start read before the challenge, then the rest of the source.
class StartThenRest final : public TextSource {
public:
    StartThenRest(std::string_view start, TextSource& rest) : start_(start), rest_(rest) {}

    std::string_view next() override {
        if (!start_delivered_) {
            start_delivered_ = true;
            if (!start_.empty()) {
                return start_;
            }
        }
        return rest_.next();
    }

private:
    std::string_view start_;
    TextSource& rest_;
    bool start_delivered_ = false;
};

} // namespace

SolutionReader::SolutionReader(TextSource& source, std::string storage)
    : source_(source), storage_(std::move(storage)) {
    auto long_enough = [this] {
        std::size_t begin = start_.find_first_not_of(kSpace);
        // A first word cut at the very end may be "c", "s" or "v", a result file's "UNSAT", or
        // begin a longer one: the form is told once one more byte than the longest of them is in.
        return start_.size() >= kSpaceBytes &&
               (begin == std::string::npos || start_.size() - begin > kLongestFirstWord);
    };
    while (!ended_ && !long_enough()) {
        std::string_view chunk = source_.next();
        ended_ = chunk.empty();
        start_.append(chunk);
    }
    std::size_t begin = start_.find_first_not_of(kSpace);
    if (begin == std::string::npos && !ended_) {
        reject("the first " + std::to_string(kSpaceBytes) + " bytes hold only white space");
    }
    competition_ = is_competition_output(start_);
    if (!competition_) {
        std::string_view text;
        if (begin != std::string::npos) {
            text = std::string_view(start_).substr(begin);
            text = text.substr(0, text.find_last_not_of(kSpace) + 1);
        }
        check_solution_form(text, ended_);
    }
}

GivenAssignment SolutionReader::read(std::uint64_t num_variables) {
    if (competition_) {
        StartThenRest text(start_, source_);
        CompetitionModel model = read_competition_model(text, num_variables);
        return {model.assignment.value_or(std::vector<std::uint8_t>()), model.refusal};
    }
    return {decode_solution(read_text_form(num_variables), num_variables), ""};
}

// The text form's characters, without the white space around them. The reading stops at the
// first byte that is neither, and at white space within the text; that byte is kept (for white
// space within, its first byte), so that the decoder names it.
std::string SolutionReader::read_text_form(std::uint64_t num_variables) {
    std::uint64_t bound = solution_text_bound(num_variables);
    std::string text;
    std::uint64_t space = 0;
    std::optional<char> space_after_text;
    StartThenRest source(start_, source_);
    for (std::string_view chunk = source.next(); !chunk.empty(); chunk = source.next()) {
        for (std::size_t at = 0; at < chunk.size();) {
            ByteClass byte_class = class_of(chunk[at]);
            if (byte_class == ByteClass::space) {
                if (++space > kSpaceBytes) {
                    reject("more than " + std::to_string(kSpaceBytes) +
                           " bytes of white space around the text");
                }
                if (!text.empty() && !space_after_text) {
                    space_after_text = chunk[at];
                }
                ++at;
                continue;
            }
            if (space_after_text || byte_class == ByteClass::other) {
                text += space_after_text.value_or(chunk[at]);
                return text;
            }
            std::size_t end = at;
            while (end < chunk.size() && class_of(chunk[end]) == ByteClass::character) {
                ++end;
            }
            std::string_view run = chunk.substr(at, end - at);
            if (run.size() > bound - text.size()) {
                append_within_memory_limit(
                    text, run.substr(0, static_cast<std::size_t>(bound - text.size())), 0,
                    storage_);
                refuse_overlong_solution(text, num_variables);
            }
            append_within_memory_limit(text, run, 0, storage_);
            at = end;
        }
    }
    return text;
}

} // namespace vek::host
