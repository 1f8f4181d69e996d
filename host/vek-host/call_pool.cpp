/*
 * Runs calls in rounds: start calls until `jobs` are running, wait until some pipe has news, then
 * hand over each call whose pipes have all closed. The list of running calls is the only state
 * between rounds, and the loop ends once it is empty and no further call may start. `jobs` must be
 * at least 1.
 */
#include "host/vek-host/call_pool.h"

#include <poll.h>

#include <cerrno>
#include <list>
#include <system_error>
#include <vector>

namespace vek::host {
namespace {

struct Running {
    Running(std::uint64_t index, const CallRequest& request) : index(index), process(request) {}
    std::uint64_t index;
    ModuleProcess process;
};

void wait_for_output(std::list<Running>& running) {
    std::vector<pollfd> watched;
    std::vector<ModuleProcess*> owners;
    for (Running& call : running) {
        for (int pipe : call.process.pipes()) {
            if (pipe >= 0) {
                watched.push_back({pipe, POLLIN, 0});
                owners.push_back(&call.process);
            }
        }
    }
    while (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot wait for the module");
        }
    }
    // A pipe closed without data can report POLLHUP alone, so any nonzero revents counts; testing
    // for POLLIN would leave its end unread.
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].revents != 0) {
            owners[i]->read_from(watched[i].fd);
        }
    }
}

} // namespace

void run_calls(std::uint64_t count, std::size_t jobs,
               const std::function<CallRequest(std::uint64_t)>& prepare,
               const std::function<bool(std::uint64_t, RunOutcome)>& finished) {
    std::list<Running> running;
    std::uint64_t next = 0;
    bool carry_on = true;
    while ((carry_on && next < count) || !running.empty()) {
        while (carry_on && next < count && running.size() < jobs) {
            CallRequest request = prepare(next);
            running.emplace_back(next, request);
            ++next;
        }
        wait_for_output(running);
        for (auto call = running.begin(); call != running.end();) {
            if (!call->process.all_pipes_closed()) {
                ++call;
                continue;
            }
            // Copied out because erase destroys the element before finished is called.
            std::uint64_t index = call->index;
            RunOutcome outcome = call->process.finish();
            call = running.erase(call);
            // finished stands before carry_on so that it still runs for calls that end after an
            // earlier one returned false.
            carry_on = finished(index, std::move(outcome)) && carry_on;
        }
    }
}

} // namespace vek::host
