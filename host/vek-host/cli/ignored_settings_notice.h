// The module's solver takes no settings: a hyperparameter text that the module accepts is read,
// built into its map and released, all of it metered, and the search runs as it would without
// it. A user who passes --hyperparameters expecting to tune something is told so, once per
// command, after the calls: a call that solved or did not solve shows that the module accepted
// the text (a rejected one ends the call in an error before the search).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

class IgnoredSettingsNotice {
public:
    explicit IgnoredSettingsNotice(const std::optional<std::string>& text) noexcept
        : text_given_(text.has_value()) {}

    // `status` is the call's status as records name it ("solved", "not_solved", ...).
    void after_call(std::string_view status) noexcept;
    // Prints the notice on standard error when a call accepted the text; at most once.
    void print_if_due() noexcept;

private:
    bool text_given_;
    bool accepted_ = false;
    bool printed_ = false;
};

} // namespace vek::host
