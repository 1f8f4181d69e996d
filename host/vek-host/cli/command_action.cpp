/*
 * Wraps a command's work in a closure that asks the parser whether the command was named, applies
 * the memory limit and then runs the work.
 */
#include "host/vek-host/cli/command_action.h"

#include "host/vek-host/cli/memory_limit_option.h"

#include <utility>

namespace vek::host {
namespace {

// Static, so that an action may hold a reference to it.
constexpr std::size_t kOneProcess = 1;

} // namespace

CommandAction command_action(const CLI::App& command, const std::string& memory_limit,
                             const std::size_t& processes, std::function<int()> work) {
    return [&command, &memory_limit, &processes, work = std::move(work)]() -> int {
        // main takes a status of 0 or more as final, so -1 makes it try the next action.
        if (!command.parsed()) {
            return -1;
        }
        apply_memory_limit(memory_limit, processes);
        return work();
    };
}

CommandAction command_action(const CLI::App& command, const std::string& memory_limit,
                             std::function<int()> work) {
    return command_action(command, memory_limit, kOneProcess, std::move(work));
}

} // namespace vek::host
