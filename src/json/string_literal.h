// Reading a JSON string literal: escapes, UTF-16 surrogate pairs and the checks on raw bytes.
#pragma once

#include "core/text.h"
#include "src/json/cursor.h"

namespace vek::json {

// Reads the string whose opening quote the cursor has just consumed, up to and including its
// closing quote, into `out` (storage of exactly its length). A string without escapes is copied
// from the text at once; one with escapes is decoded into `scratch` first, which keeps its
// storage for the next string and belongs to the caller.
[[nodiscard]] bool read_string(Cursor& cursor, core::Text& scratch, core::Text& out);

} // namespace vek::json
