// The arrays that a search reads at random, flip after flip: on large pages when they are large,
// since in a formula of millions of clauses nearly every read of one would otherwise also miss
// the address translation cache. Such an array has a fixed length once made (see core::List).
#pragma once

#include "core/list.h"

namespace vek::algorithms::satisfiability::talvex {

template <class T>
using SearchArray = core::List<T, core::Pages::large>;

} // namespace vek::algorithms::satisfiability::talvex
