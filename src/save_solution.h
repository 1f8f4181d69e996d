// The host's save-solution callback as the module holds it: the callable's data address and its
// operations table, lent for one call of the entry point and never copied beyond it.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "src/error_object.h"

#include <talvex/module.h>

namespace vek::module {

class SaveSolution {
public:
    SaveSolution(void* data, const TalvexCallbackOperations* operations) noexcept
        : data_(data), operations_(operations) {}

    // Lends `solution` for the invocation. An error object that the host returns is released
    // at once and changes nothing else: a failing callback never steers the search.
    void report(const challenges::satisfiability::Solution& solution) const {
        TalvexResult result =
            operations_->call(data_, reinterpret_cast<const TalvexSolution*>(&solution));
        release_error(result);
    }

private:
    void* data_;
    const TalvexCallbackOperations* operations_;
};

} // namespace vek::module
