// Intake of the hyperparameter text: one JSON object into an ordered map, or a diagnostic.
#pragma once

#include "core/text.h"
#include "src/json/diagnostic.h"
#include "src/json/value.h"

#include <cstdint>
#include <span>

namespace vek::json {

// Either the map of an accepted text, or the diagnostic of a rejected one (and an empty map).
struct IntakeResult {
    bool accepted = false;
    Map map;
    Diagnostic diagnostic;
};

// Reads `text`, which must hold one JSON object and nothing else but whitespace. Strings with
// escapes are decoded in `scratch`, which belongs to the caller and keeps its storage. On a
// rejection everything the intake built is released before it returns, but for the diagnostic.
IntakeResult read_hyperparameters(const std::span<const std::uint8_t>& text, core::Text& scratch);

} // namespace vek::json
