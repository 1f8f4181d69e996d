// Where a challenge came from and how large it is, as solve and verify show it.
#pragma once

#include "host/vek-host/io/challenge_source.h"
#include "host/vek-host/io/report_text.h"

#include <nlohmann/json.hpp>

namespace vek::host {

// "challenge" with the origin, then its size on a continuation line.
void print_challenge(LabelledLines& lines, const LoadedChallenge& loaded);

// {"source", "track" | "file", "seed", "num_variables", "num_clauses"}
nlohmann::ordered_json challenge_json(const LoadedChallenge& loaded);

} // namespace vek::host
