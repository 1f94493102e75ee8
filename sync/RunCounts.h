#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace zs {

/// What one run did, counted by the units as they go, so that a run that ends early still
/// reports what it finished (the run summary).
struct RunCounts {
    /// Booking results run from 1 to 5; index 0 stays unused.
    static constexpr std::size_t kResultCodes = 6;

    std::size_t employeesUploaded = 0;
    std::size_t activitiesUploaded = 0;
    std::size_t ordersUploaded = 0;
    std::size_t recordsImported = 0;
    /// ZEITDAT rows of an earlier download that a record delivered again replaced with other
    /// values.
    std::size_t recordsReplaced = 0;
    /// Elements of the reply kept aside in the quarantine file instead of being stored.
    std::size_t recordsQuarantined = 0;
    /// The quarantine file this run appended to; empty when it kept nothing aside.
    std::string quarantineFile;
    std::size_t startStatesApplied = 0;
    std::size_t recordsBooked = 0;
    /// Records marked ZEIT(n), by n.
    std::array<std::size_t, kResultCodes> refusedByCode{};

    void Refused(int code) {
        if (code > 0 && static_cast<std::size_t>(code) < kResultCodes)
            ++refusedByCode[static_cast<std::size_t>(code)];
    }
};

}  // namespace zs
