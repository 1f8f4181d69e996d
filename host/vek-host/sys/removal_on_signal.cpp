#include "host/vek-host/sys/removal_on_signal.h"

#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vek::host {
namespace {

// The signals whose default action ends the process and that come from outside it; SIGXFSZ is
// not among them: the tool ignores it, so that a write beyond the file size limit fails.
constexpr std::array<int, 14> kSignals = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT,  SIGUSR1,
                                          SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU,
                                          SIGPIPE, SIGIO,   SIGPWR,    SIGSTKFLT};

template <class Visit>
void for_each_signal(Visit visit) {
    for (int signal : kSignals) {
        visit(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        visit(signal);
    }
}

// What the handler reads: only fixed storage and lock-free atomics, as a handler may. A slot
// belongs to the process whose id it holds: a forked child inherits the parent's slots and
// leaves them alone.
struct FileSlot {
    std::atomic<pid_t> owner{0};
    char path[PATH_MAX] = {};
};
std::array<FileSlot, 4> files;

struct ChildSlot {
    std::atomic<pid_t> owner{0};
    std::atomic<pid_t> child{0};
};
// As many workers at a time as anyone runs; beyond it, a child still ends with the process
// (it is asked to, when it starts), only not before it.
std::array<ChildSlot, 4096> children;
// The process that registered a child without a free slot: it cannot wait for all its children.
std::atomic<pid_t> children_overflowed{0};

void end_children(pid_t self) noexcept {
    for (ChildSlot& slot : children) {
        if (slot.owner.load() == self) {
            ::kill(slot.child.load(), SIGKILL);
        }
    }
}

void wait_for_children(pid_t self) noexcept {
    if (children_overflowed.load() == self) {
        for (ChildSlot& slot : children) {
            if (slot.owner.load() == self) {
                while (::waitpid(slot.child.load(), nullptr, 0) < 0 && errno == EINTR) {
                }
            }
        }
        return;
    }
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

void remove_and_end(int signal) {
    pid_t self = ::getpid();
    end_children(self);
    for (FileSlot& slot : files) {
        if (slot.owner.load() == self) {
            ::unlink(slot.path);
        }
    }
    wait_for_children(self);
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
        // The module processes of a worker killed by the handler become this process's
        // children, so that the handler can wait for them too.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        struct sigaction handler{};
        handler.sa_handler = remove_and_end;
        ::sigemptyset(&handler.sa_mask);
        for_each_signal([&](int signal) { ::sigaddset(&handler.sa_mask, signal); });
        for_each_signal([&](int signal) {
            struct sigaction current{};
            ::sigaction(signal, nullptr, &current);
            if (current.sa_handler != SIG_IGN) {
                ::sigaction(signal, &handler, nullptr);
            }
        });
    });
}

} // namespace

SignalsHeld::SignalsHeld() noexcept {
    install_handler();
    sigset_t held;
    ::sigemptyset(&held);
    for_each_signal([&](int signal) { ::sigaddset(&held, signal); });
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    release();
}

void SignalsHeld::release() noexcept {
    if (held_) {
        held_ = false;
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
}

// The tool registers from one thread; the handler may come at any moment, so a slot's contents
// are complete before the slot is marked as this process's.
RemovalOnSignal::RemovalOnSignal(const std::string& path) noexcept {
    if (path.size() >= PATH_MAX) {
        return;
    }
    install_handler();
    pid_t self = ::getpid();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].owner.load() != self) {
            files[i].owner.store(0);
            std::memcpy(files[i].path, path.c_str(), path.size() + 1);
            files[i].owner.store(self);
            slot_ = static_cast<int>(i);
            return;
        }
    }
}

RemovalOnSignal::~RemovalOnSignal() {
    if (slot_ >= 0) {
        files[static_cast<std::size_t>(slot_)].owner.store(0);
    }
}

void end_child_on_signal(pid_t child) noexcept {
    install_handler();
    pid_t self = ::getpid();
    for (ChildSlot& slot : children) {
        if (slot.owner.load() != self) {
            slot.owner.store(0);
            slot.child.store(child);
            slot.owner.store(self);
            return;
        }
    }
    children_overflowed.store(self);
}

void forget_child(pid_t child) noexcept {
    pid_t self = ::getpid();
    for (ChildSlot& slot : children) {
        if (slot.owner.load() == self && slot.child.load() == child) {
            slot.owner.store(0);
            return;
        }
    }
}

} // namespace vek::host
