#pragma once
// The one vocabulary of result codes shared by every program: 0 is success, negative values are
// failures, and file open or seek failures carry the system's own (positive) error number.

#include <cstdint>

namespace zev {

constexpr int32_t STATUS_OK = 0;
constexpr int32_t STATUS_FAILED = -1;              // a system or device call failed
constexpr int32_t STATUS_UNSUPPORTED = -2;         // not offered or unsupported
constexpr int32_t STATUS_BUFFER_FAILED = -3;       // a sound buffer could not be filled
constexpr int32_t STATUS_READ_FAILED = -39;        // a read or seek failed or ended early
constexpr int32_t STATUS_TOO_MANY_CHANNELS = -42;
constexpr int32_t STATUS_NOT_FOUND = -43;
constexpr int32_t STATUS_NOT_OPEN = -47;
constexpr int32_t STATUS_BAD_PARAMETER = -50;      // also a size or check-value mismatch
constexpr int32_t STATUS_NO_MEMORY = -108;
constexpr int32_t STATUS_NO_PLACE = -109;          // no place or no song for the result
constexpr int32_t STATUS_BAD_FORMAT = -208;        // bad signature, bad format or damaged data
constexpr int32_t STATUS_SONG_NOT_READY = -623;
constexpr int32_t STATUS_DISPLAY_NOT_READY = -900;
constexpr int32_t QUIT_STATUS = -32700;

}  // namespace zev
