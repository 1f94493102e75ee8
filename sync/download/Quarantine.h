#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

/// The elements of a time-data reply that a download cannot store as delivered, kept aside
/// whole, so that one bad record does not hold up the others and is not lost either: they are
/// appended to "quarantaene-<firm id>.jsonl" in the state directory
/// (platform/files/StateDirectory), one JSON object per line, before the download commits and the
/// service deletes them:
///
///     {"id":"3F2A...","time":"2026-12-07T06:15:00Z","firmId":17,"where":"zeiten[3]",
///      "retry":true,"reason":"zeiten[3].ANFANG: '2026-02-30' ...","element":{...as delivered...}}
///
/// `id` is the element's identity (QuarantineFile::Identity): an element waits at most once.
/// `retry` false marks the values of a row that a later delivery replaced: they wait for a
/// person and are never tried again on their own (QuarantineRestore).
class Quarantine {
  public:
    /// One element kept aside by this run.
    struct Entry {
        std::string id;
        std::string where;
        std::string reason;
        std::string element;  ///< on one line
        bool retry = true;
    };

    explicit Quarantine(std::int32_t firmenId);

    /// Keeps an element aside: `where` names it ("zeiten[3]"), `element` is its JSON text as it
    /// stands in the reply, `reason` says why it cannot be stored.
    void Add(const std::string& where, std::string_view element, const std::string& reason);
    /// Keeps the values a later delivery replaced, for a person: `element` holds them in the
    /// form of a reply's element.
    void KeepReplaced(const std::string& where, std::string_view element,
                      const std::string& reason);
    std::size_t size() const { return entries_.size(); }
    /// The elements kept aside to be tried again, without replaced values.
    std::size_t retried() const;
    bool empty() const { return entries_.empty(); }
    /// What was kept aside and not yet written, in order.
    const std::vector<Entry>& entries() const { return entries_; }
    /// Forgets what was kept aside but not yet written.
    void Clear();

    /// Appends what was kept aside to the file and returns only once it is on the disk; then
    /// forgets it. An element already waiting in the file (the same identity) is not appended
    /// again. Returns the file's path; nothing is written and the path is empty when nothing
    /// was kept aside. Raises Exception naming the file.
    std::string Save();

    /// The file of firm `firmenId` in the state directory.
    static std::string File(std::int32_t firmenId);
    /// The identity of `element` as delivered (QuarantineFile::Identity of its one-line form).
    static std::string Identity(std::int32_t firmenId, std::string_view element);
    /// The line of the file for `entry`, kept aside at `time` (ISO, UTC), with its line break.
    static std::string Line(std::int32_t firmenId, const Entry& entry, const std::string& time);

  private:
    void Keep(const std::string& where, std::string_view element, const std::string& reason,
              bool retry);

    std::int32_t firmenId_;
    std::vector<Entry> entries_;
};

}  // namespace zs
