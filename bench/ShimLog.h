#pragma once
// The serial shim's record of every modem-line request it answered, in a file the bench makes
// beforehand and both map: the shim appends without a system call, the bench reads after.
#include <atomic>
#include <cstdint>

namespace vadazu::bench {

struct ShimRequest {
    std::int64_t startNs = 0;   // monotonic clock, as the request was made
    std::int64_t endNs = 0;     // as it returned, its cost spent
    std::uint32_t request = 0;  // TIOCMSET, TIOCMBIS, TIOCMBIC or TIOCMGET
    std::int32_t lines = 0;     // the modem lines after it
};

struct ShimLogHeader {
    std::atomic<std::uint64_t> count{0};  // requests made; those past the capacity are not kept
    std::uint64_t capacity = 0;
};

inline constexpr std::uint64_t kShimLogCapacity = 1 << 16;
inline constexpr std::size_t kShimLogBytes =
    sizeof(ShimLogHeader) + kShimLogCapacity * sizeof(ShimRequest);

inline ShimRequest* shimRequests(ShimLogHeader* header) {
    return reinterpret_cast<ShimRequest*>(header + 1);
}

}  // namespace vadazu::bench
