#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "booking/Refusal.h"
#include "booking/RefusalMark.h"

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
    Count startStatesApplied;
    Count recordsBooked;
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
    /// Records marked with a refusal mark, by its code.
    std::array<Count, kResultCodes> refusedByCode{};
    /// ZEITDAT rows that carry a refusal mark when the run ends, by its code: refusals of this
    /// run and of earlier ones that nobody cleared yet. Nullopt when they were not counted (the
    /// run did not reach the database, or was stopped). Set once by the run's own thread,
    /// before the summary is written.
    std::optional<ByCode> refusalsWaiting;
    /// Lines in the firm's quarantine file when the run ends; nullopt as for `refusalsWaiting`.
    std::optional<std::size_t> quarantineWaiting;
    /// The records this run refused, with their reasons, the first `kRefusalsListed` of them:
    /// the summary names them, as the marks in ZEITDAT do not. Not part of `Progress()`, as
    /// `quarantineFile` is not.
    std::vector<Refusal> refusals;
    static constexpr std::size_t kRefusalsListed = 20;

    /// The counts made as the run went, without `refusalsWaiting`: what another thread may
    /// read while the run is still working.
    RunCounts Progress() const;
    /// Adds the counts of `more` (not its texts), or takes them away again.
    RunCounts& operator+=(const RunCounts& more);
    RunCounts& operator-=(const RunCounts& more);

    void Refused(RefusalMark mark) { ++refusedByCode[static_cast<std::size_t>(mark.Code())]; }
};

/// One count of a run under the name the summary gives it.
struct NamedCount {
    const char* name;
    Count RunCounts::*member;
};

/// Every plain count, in the order the summary lists them: a new count is a member above and
/// one line here.
inline constexpr std::array<NamedCount, 9> kRunCountNames{{
    {"employeesUploaded", &RunCounts::employeesUploaded},
    {"activitiesUploaded", &RunCounts::activitiesUploaded},
    {"ordersUploaded", &RunCounts::ordersUploaded},
    {"recordsImported", &RunCounts::recordsImported},
    {"startStatesApplied", &RunCounts::startStatesApplied},
    {"recordsBooked", &RunCounts::recordsBooked},
    {"recordsReplaced", &RunCounts::recordsReplaced},
    {"recordsQuarantined", &RunCounts::recordsQuarantined},
    {"recordsRestored", &RunCounts::recordsRestored},
}};

inline RunCounts RunCounts::Progress() const {
    RunCounts progress;
    progress += *this;
    return progress;
}

inline RunCounts& RunCounts::operator+=(const RunCounts& more) {
    for (const NamedCount& c : kRunCountNames)
        this->*c.member += (more.*c.member).value();
    for (std::size_t code = 1; code < kResultCodes; ++code)
        refusedByCode[code] += more.refusedByCode[code].value();
    return *this;
}

inline RunCounts& RunCounts::operator-=(const RunCounts& more) {
    for (const NamedCount& c : kRunCountNames)
        this->*c.member = (this->*c.member).value() - (more.*c.member).value();
    for (std::size_t code = 1; code < kResultCodes; ++code)
        refusedByCode[code] = refusedByCode[code].value() - more.refusedByCode[code].value();
    return *this;
}

/// Commits `work` (an fb::Transaction) with `delta` counted into `counts`: the count belongs
/// to the commit, so that a summary left while the commit is under way (at a stop's grace end,
/// from another thread) counts what the commit stores. Taken back when the commit fails.
template <typename Work>
void CommitCounted(Work& work, RunCounts& counts, const RunCounts& delta) {
    counts += delta;
    try {
        work.commit();
    } catch (...) {
        counts -= delta;
        throw;
    }
}

}  // namespace zs
