#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace zs {

/// One count of a run. Written by the run's own thread only; read also by the thread that
/// ends a stopped run which no longer answers, to leave its summary, so it is atomic.
class Count {
  public:
    Count() = default;
    Count(std::size_t value) : value_(value) {}  // NOLINT(google-explicit-constructor)
    Count(const Count& other) : value_(other.value()) {}
    Count& operator=(const Count& other) { return *this = other.value(); }
    Count& operator=(std::size_t value) {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    Count& operator+=(std::size_t n) { return *this = value() + n; }
    Count& operator++() { return *this += 1; }
    std::size_t value() const { return value_.load(std::memory_order_relaxed); }
    operator std::size_t() const { return value(); }  // NOLINT(google-explicit-constructor)

  private:
    std::atomic<std::size_t> value_{0};
};

/// What one run did, counted by the units as they go, so that a run that ends early still
/// reports what it finished (the run summary).
struct RunCounts {
    /// Booking results run from 1 to 5; index 0 stays unused.
    static constexpr std::size_t kResultCodes = 6;
    using ByCode = std::array<std::size_t, kResultCodes>;

    Count employeesUploaded;
    Count activitiesUploaded;
    Count ordersUploaded;
    Count recordsImported;
    /// ZEITDAT rows of an earlier download that a record delivered again replaced with other
    /// values.
    Count recordsReplaced;
    /// Elements of the reply kept aside in the quarantine file instead of being stored.
    Count recordsQuarantined;
    /// Elements waiting in the quarantine file that this run stored after all.
    Count recordsRestored;
    /// The quarantine file this run appended to; empty when it kept nothing aside. Not part of
    /// `Progress()`: a text cannot be read safely while the run's thread may set it.
    std::string quarantineFile;
    Count startStatesApplied;
    Count recordsBooked;
    /// Records marked ZEIT(n), by n.
    std::array<Count, kResultCodes> refusedByCode{};
    /// ZEITDAT rows that carry the mark ZEIT(n) when the run ends, by n: refusals of this run
    /// and of earlier ones that nobody cleared yet. Nullopt when they were not counted (the run
    /// did not reach the database, or was stopped). Set once by the run's own thread, before
    /// the summary is written.
    std::optional<ByCode> refusalsWaiting;
    /// Lines in the firm's quarantine file when the run ends; nullopt as for `refusalsWaiting`.
    std::optional<std::size_t> quarantineWaiting;

    /// The counts made as the run went, without `refusalsWaiting`: what another thread may
    /// read while the run is still working.
    RunCounts Progress() const {
        RunCounts progress;
        progress.employeesUploaded = employeesUploaded;
        progress.activitiesUploaded = activitiesUploaded;
        progress.ordersUploaded = ordersUploaded;
        progress.recordsImported = recordsImported;
        progress.recordsReplaced = recordsReplaced;
        progress.recordsQuarantined = recordsQuarantined;
        progress.recordsRestored = recordsRestored;
        progress.startStatesApplied = startStatesApplied;
        progress.recordsBooked = recordsBooked;
        progress.refusedByCode = refusedByCode;
        return progress;
    }

    void Refused(int code) {
        if (code > 0 && static_cast<std::size_t>(code) < kResultCodes)
            ++refusedByCode[static_cast<std::size_t>(code)];
    }
};

}  // namespace zs
