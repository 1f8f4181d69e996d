/*
 * Ties the progress options to the caller's ProgressOptions, which must outlive parsing.
 */
#include "host/vek-host/cli/progress_flags.h"

namespace vek::host {

void add_progress_options(CLI::App& command, ProgressOptions& options,
                          const std::string& prefix_default) {
    CLI::Option* quiet =
        command.add_flag("-q,--quiet", options.quiet, "Show no progress on standard error");
    // The exclusion works both ways: giving -q and -v together is a usage error in either order.
    command
        .add_flag("-v,--verbose", options.verbose,
                  "More progress detail: every count and the calls per second on the bar, and "
                  "a line at every call where standard error is not a terminal")
        ->excludes(quiet);
    // prefix_default goes only into the help text; options.prefix stays unchanged when the option
    // is absent.
    command
        .add_option("--progress-prefix", options.prefix,
                    "Begin every progress line with TEXT, to tell apart the lines of runs that "
                    "share a terminal or a log (default: " +
                        prefix_default + ")")
        ->type_name("TEXT");
}

} // namespace vek::host
