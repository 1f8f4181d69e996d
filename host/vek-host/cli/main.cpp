// vek-host: the command-line host of the talvex module.
#include "host/loader/module_loader.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/version.h"
#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"
#include "host/vek-host/sys/standard_streams.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VEK_HOST_LEAK_CHECK 1
#endif
#endif

namespace {

struct Command {
    std::string_view name;
    vek::host::CommandAction (*add)(CLI::App&);
};

constexpr std::array<Command, 7> kCommands = {{{"solve", vek::host::add_solve_command},
                                               {"batch", vek::host::add_batch_command},
                                               {"verify", vek::host::add_verify_command},
                                               {"generate", vek::host::add_generate_command},
                                               {"sweep", vek::host::add_sweep_command},
                                               {"merge", vek::host::add_merge_command},
                                               {"audit", vek::host::add_audit_command}}};

bool names_a_command(std::string_view word) {
    return std::any_of(kCommands.begin(), kCommands.end(),
                       [&](const Command& command) { return command.name == word; });
}

// Registers the command the line names first, alone, when no later word of the line names a
// command too, and every command otherwise. Registering a command builds all its options, a cost
// that a short process (a solve of a small formula) would feel; the parse of
// such a line, its help and its messages concern that command only. Every other line (the
// tool's own help, a line without a command, a word that may be taken for a second command)
// meets every command, as it always did.
std::vector<vek::host::CommandAction> add_commands(CLI::App& app, int argc, char** argv) {
    std::vector<vek::host::CommandAction> actions;
    bool only_first = argc >= 2 && names_a_command(argv[1]) &&
                      std::none_of(argv + 2, argv + argc, names_a_command);
    for (const Command& command : kCommands) {
        if (!only_first || command.name == argv[1]) {
            actions.push_back(command.add(app));
        }
    }
    return actions;
}

// Ends the process once a command has run to its end with `status`: by then its output is
// flushed and checked and every file it wrote is closed and checked. What exit() would do beyond
// that, run the static destructors and the libraries' exit handlers, only releases memory and
// descriptors that the end of the process releases anyway, and a short solve would pay for it
// (touching the pages of that code first). The sanitizer build checks for
// leaks first, as its exit handler would.
[[noreturn]] void end_process(int status) {
#ifdef VEK_HOST_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    _exit(status);
}

// The error that ended a command, as the tool reports it: its message after the tool's name, on
// one line whatever outside text (a path, a word read from a file) the message holds.
// Returns `status`, the one the tool exits with.
int report_error(const std::exception& error, int status) {
    std::fprintf(stderr, "vek-host: %s\n", vek::host::shown_message(error.what()).c_str());
    return status;
}

// --help and --version end the parse: their text must still reach standard output, and a
// failure to write it is reported as every command reports it.
int print_and_finish(const std::string& text) {
    try {
        std::cout << text;
        vek::host::finish_standard_output();
        return 0;
    } catch (const vek::host::OutputError& error) {
        return report_error(error, vek::host::kUsageError);
    }
}

} // namespace

int main(int argc, char** argv) {
    vek::host::occupy_closed_standard_streams();
    // Beyond the file size limit (ulimit -f) a write fails with EFBIG, which the command
    // reports, and its temporary file is removed; the signal's default would end it at once.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app("vek-host: drive the talvex satisfiability module", "vek-host");
    app.require_subcommand(1);
    app.set_version_flag(
        "-V,--version", [] { return vek::host::version_text(vek::host::default_module_path()); },
        "Print the version and the SHA-256 of the module it loads, then exit");
    std::vector<vek::host::CommandAction> actions = add_commands(app, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream printed;
        int status = app.exit(error, printed);
        return status == 0 ? print_and_finish(printed.str()) : vek::host::kUsageError;
    }
    try {
        for (const auto& action : actions) {
            int status = action();
            if (status >= 0) {
                vek::host::finish_standard_output();
                end_process(status);
            }
        }
    } catch (const vek::host::LoadError& error) {
        return report_error(error, vek::host::kUsageError);
    } catch (const vek::host::UsageStatusError& error) {
        return report_error(error, vek::host::kUsageError);
    } catch (const vek::host::OutOfMemoryError& error) {
        std::fprintf(stderr, "vek-host: out of memory: %s\n",
                     vek::host::shown_message(error.what()).c_str());
        return vek::host::kExitOutOfMemory;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr,
                     "vek-host: out of memory: the system refused an allocation within the "
                     "memory limit of %llu bytes\n",
                     static_cast<unsigned long long>(vek::host::memory_limit()));
        return vek::host::kExitOutOfMemory;
    } catch (const std::exception& error) {
        return report_error(error, vek::host::kExitNotSolved);
    }
    return vek::host::kUsageError;
}
