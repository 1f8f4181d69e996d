// Intake of the hyperparameter text: one JSON object into an ordered map, or a diagnostic.
#pragma once

#include "core/text.h"

#include <cstdint>
#include <span>

namespace vek::json {

// Why a text was rejected, and where: the line is 1 plus the line feeds before the position,
// the column the bytes after the last of them.
struct Diagnostic {
    core::Text message;
    std::uint64_t line = 1;
    std::uint64_t column = 0;
};

// The hyperparameter map. The solver never reads it; this reader accepts only the empty object,
// so the map has no members yet.
class Map {
public:
    std::uint64_t size() const noexcept { return 0; }
};

struct IntakeResult {
    bool accepted = false;
    Map map;
    Diagnostic diagnostic;
};

// Reads `text`; escaped strings are decoded into `scratch`, which the caller releases.
IntakeResult read_hyperparameters(std::span<const std::uint8_t> text, core::Text& scratch);

} // namespace vek::json
