#pragma once
// Process exit statuses of the hosts. The program's own DOS exit codes (0, 1,
// 2, 255) pass through unchanged; these are the host's, chosen apart from
// them (64, 70 and 74 follow the BSD sysexits convention).
namespace melovra::host::exit_status {

inline constexpr int window_closed = 0;
inline constexpr int script_ended = 3;     // headless: no keys left for a key wait, or the time limit
inline constexpr int bad_setting = 64;     // a setting, or a host the settings ask for that is not there
inline constexpr int internal_error = 70;  // a fault of the host itself
inline constexpr int capture_failed = 74;  // a capture file could not be made or written
inline constexpr int stopped_by_signal = 128;  // + the signal's number: SIGHUP 129, SIGINT 130, SIGTERM 143

}  // namespace melovra::host::exit_status
