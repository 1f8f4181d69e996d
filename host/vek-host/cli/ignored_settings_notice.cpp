/*
 * Gathers over a command's calls whether one of them accepted the settings text, and prints one
 * notice if so.
 */
#include "host/vek-host/cli/ignored_settings_notice.h"

#include <cstdio>

namespace vek::host {

void IgnoredSettingsNotice::after_call(std::string_view status) noexcept {
    // Once set, the flag stays set: "solved" followed by an error status still leaves the notice
    // due.
    accepted_ = accepted_ || (text_given_ && (status == "solved" || status == "not_solved"));
}

void IgnoredSettingsNotice::print_if_due() noexcept {
    if (!accepted_ || printed_) {
        return;
    }
    printed_ = true;
    std::fputs("vek-host: this solver reads no settings: its search is fixed (35 flips per "
               "variable, no restarts); the text is parsed and metered only\n",
               stderr);
}

} // namespace vek::host
