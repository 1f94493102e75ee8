#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zs {

/// The elements of a time-data reply that a download cannot store as delivered, kept aside
/// whole, so that one bad record does not hold up the others and is not lost either: they are
/// appended to "quarantaene-<firm id>.jsonl" in the state directory (platform/files/StateDirectory),
/// one JSON object per line, before the download commits and the service deletes them:
///
///     {"time":"2026-12-07T06:15:00Z","firmId":17,"where":"zeiten[3]",
///      "reason":"zeiten[3].ANFANG: '2026-02-30' ...","element":{...as delivered...}}
class Quarantine {
  public:
    explicit Quarantine(std::int32_t firmenId);

    /// Keeps an element aside: `where` names it ("zeiten[3]"), `element` is its JSON text as it
    /// stands in the reply, `reason` says why it cannot be stored.
    void Add(const std::string& where, std::string_view element, const std::string& reason);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    /// Forgets what was kept aside but not yet written.
    void Clear();

    /// Appends what was kept aside to the file and returns only once it is on the disk; then
    /// forgets it. Returns the file's path; nothing is written and the path is empty when
    /// nothing was kept aside. Raises Exception naming the file.
    std::string Save();

    /// The file of firm `firmenId` in the state directory.
    static std::string File(std::int32_t firmenId);

  private:
    std::int32_t firmenId_;
    std::string lines_;
    std::size_t count_ = 0;
};

}  // namespace zs
