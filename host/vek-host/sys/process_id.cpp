#include "host/vek-host/sys/process_id.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace vek::host {
namespace {

// 0 until asked for, and again in every child of a fork.
std::atomic<pid_t> remembered{0};

void forget_in_child() noexcept {
    remembered.store(0, std::memory_order_relaxed);
}

} // namespace

pid_t this_process_id() noexcept {
    // Remembering is safe only once every fork lets go of it.
    static const bool forgotten_by_forks = ::pthread_atfork(nullptr, nullptr, forget_in_child) == 0;
    pid_t id = remembered.load(std::memory_order_relaxed);
    if (id == 0) {
        id = ::getpid();
        if (forgotten_by_forks) {
            remembered.store(id, std::memory_order_relaxed);
        }
    }
    return id;
}

} // namespace vek::host
