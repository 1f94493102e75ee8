#include "platform/firebird/detail/FbStats.h"

#include <cstdio>

#include "platform/run/Settings.h"

namespace zs::fb {
namespace {

// Reports at exit; made on the first statement, so a run that asks nothing of the database
// prints nothing.
struct Counter {
    unsigned long long statements = 0;
    const bool report = Settings::IsSet(Setting::Stats);

    ~Counter() {
        if (report)
            std::fprintf(stderr, "zeitsync-stats: statements=%llu\n", statements);
    }
};

Counter& TheCounter() {
    static Counter counter;
    return counter;
}

}  // namespace

void Stats::Statement() noexcept {
    ++TheCounter().statements;
}

}  // namespace zs::fb
