#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

/// Reads and rewrites the quarantine file (sync/download/Quarantine writes its lines).
class QuarantineFile {
  public:
    /// One line of the file as it stands, and what it says when it can be read.
    struct Line {
        std::string text;  ///< without its line break
        bool readable = false;
        std::string id;
        std::string time;
        std::int32_t firmId = 0;
        std::string where;
        std::string reason;
        bool retry = true;
        std::string element;  ///< the element's JSON text

        /// Whether a download of firm `firmenId` tries the element again: only a readable
        /// line of that firm that is not marked as replaced values.
        bool triedAgainBy(std::int32_t firmenId) const {
            return readable && retry && firmId == firmenId;
        }
    };

    /// The lines of the file at `path`; none when it does not exist. A line that is not a JSON
    /// object with an element stays in the list, not readable, so that a rewrite keeps it.
    /// A line without an id (written before lines carried one) gets the element's identity.
    /// Raises Exception naming the file when it cannot be read, or is a symbolic link or
    /// anything but a regular file (a FIFO).
    static std::vector<Line> Read(const std::string& path);
    /// One line of the file, without its line break, as `Read` reads it; no line raises.
    static Line ReadLine(std::string text);

    /// Replaces the file's content with `lines` in one step (a reader and a crash see the old
    /// content or the new, never a part). Raises Exception naming the file.
    static void Rewrite(const std::string& path, const std::vector<Line>& lines);
    /// Removes what a `Rewrite` stopped by a crash left beside the file. Never fails: what
    /// cannot be removed stays for a later run.
    static void RemoveLeftovers(const std::string& path);

    /// The identity of an element of firm `firmId`: the SHA-1 of the firm id and the
    /// element's text, in hexadecimal digits.
    static std::string Identity(std::int32_t firmId, std::string_view element);
};

}  // namespace zs
