#include "host/vek-host/removal_on_signal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace vek::host {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads: only fixed storage and lock-free atomics, as a handler may.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
std::array<Slot, 4> slots;
std::atomic<pid_t> owner{0};

void remove_and_end(int signal) {
    if (::getpid() == owner.load()) {
        for (Slot& slot : slots) {
            if (slot.used.load()) {
                ::unlink(slot.path);
            }
        }
    }
    struct sigaction original{};
    original.sa_handler = SIG_DFL;
    ::sigemptyset(&original.sa_mask);
    ::sigaction(signal, &original, nullptr);
    ::raise(signal);
}

// Once per process, for the signals whose default action ends it; a signal the process was
// started with set to be ignored stays ignored.
void install_handler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        owner.store(::getpid());
        for (int signal : kSignals) {
            struct sigaction current{};
            ::sigaction(signal, nullptr, &current);
            if (current.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction handler{};
            handler.sa_handler = remove_and_end;
            ::sigemptyset(&handler.sa_mask);
            for (int other : kSignals) {
                ::sigaddset(&handler.sa_mask, other);
            }
            ::sigaction(signal, &handler, nullptr);
        }
    });
}

} // namespace

SignalsHeld::SignalsHeld() noexcept {
    install_handler();
    sigset_t held;
    ::sigemptyset(&held);
    for (int signal : kSignals) {
        ::sigaddset(&held, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

// The tool registers from one thread; the handler may come at any moment, so a slot's path is
// complete before the slot is marked used.
RemovalOnSignal::RemovalOnSignal(const std::string& path) noexcept {
    if (path.size() >= PATH_MAX) {
        return;
    }
    install_handler();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].used.load()) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].used.store(true);
            slot_ = static_cast<int>(i);
            return;
        }
    }
}

RemovalOnSignal::~RemovalOnSignal() {
    if (slot_ >= 0) {
        slots[static_cast<std::size_t>(slot_)].used.store(false);
    }
}

} // namespace vek::host
