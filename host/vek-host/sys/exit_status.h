// The exit statuses of vek-host.
#pragma once

namespace vek::host {

inline constexpr int kExitSolved = 0;      // solve: solved; verify: valid; other commands: done
inline constexpr int kExitNotSolved = 1;   // solve: not solved or the call failed; verify: invalid
inline constexpr int kUsageError = 2;      // bad usage or bad input
inline constexpr int kExitOutOfFuel = 3;   // solve: the module ran out of fuel
inline constexpr int kExitOutOfMemory = 4; // solve: the module's request went beyond --memory-limit

} // namespace vek::host
