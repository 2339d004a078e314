// The benchmarks read only good files, so a message means the benchmark itself is broken: say it
// and stop rather than time a failure.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

void showError(const char* text, const std::string& reason, const std::string& path) {
    const std::string detail = pathAndDetail(path, reason);
    std::fprintf(stderr, "benchmark stopped: %s: %s\n", text, detail.c_str());
    std::exit(1);
}
