// libFuzzer entry: every input goes through the same checks as the replayed regressions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/ProfileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        vadazu::fuzz::checkProfileInput({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "profile check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
