#include "host/vek-host/io/text_within_limit.h"

#include "host/vek-host/sys/memory_limit.h"

#include <algorithm>

namespace vek::host {

void reserve_within_memory_limit(std::string& text, std::uint64_t size, std::uint64_t held,
                                 std::string_view what) {
    if (size <= text.capacity()) {
        return;
    }
    std::uint64_t limit = memory_limit();
    std::uint64_t room = held < limit ? limit - held : 0;
    if (size > room) {
        check_memory_limit(what, held + size);
    }
    std::uint64_t capacity =
        std::min<std::uint64_t>(std::max<std::uint64_t>(size, 2 * text.capacity()), room);
    // A string's own reserve may round a request between its capacity and twice that up to
    // twice; a fresh string takes the capacity asked for.
    std::string grown;
    grown.reserve(static_cast<std::size_t>(capacity));
    grown.append(text);
    text.swap(grown);
}

} // namespace vek::host
