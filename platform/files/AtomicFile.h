#pragma once

#include <string>
#include <string_view>

namespace zs {

/// Replaces the file at `path` with `content` in one step: the bytes go to a new file made
/// exclusively, under a fresh name, in the same directory (so never through a link someone
/// placed there), are flushed to the disk, and that file is renamed over `path`; a reader sees
/// the old content or the new, never a part. The new file is private to the account (0600)
/// unless the directory says otherwise (a default ACL on POSIX systems, the inherited
/// permissions on Windows). Raises Exception whose message says what failed and why; the
/// temporary file is then removed.
/// With `readableByAll` the new file is 0644 instead: for a file another service reads (the
/// metrics of the textfile collector).
void ReplaceFileAtomically(const std::string& path, std::string_view content,
                           bool readableByAll = false);

/// Removes the temporary files that a `ReplaceFileAtomically` of `path` stopped by a crash
/// left beside it: only regular files of the account under the names it gives them, never a
/// link (nor through one), a directory or anything else. Never fails: what cannot be removed
/// stays. Call it only where no other process replaces `path` at the same time.
void RemoveInterruptedReplacements(const std::string& path);

}  // namespace zs
