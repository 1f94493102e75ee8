#pragma once

#include <string>

namespace zs {

/// Opens `path` for appending without following a symbolic link: an existing file without
/// O_CREAT (in a sticky directory such as /tmp the kernel refuses O_CREAT on another user's
/// file even when it exists), a missing one only with O_EXCL and mode 0600. O_NONBLOCK keeps a
/// FIFO placed under the name from blocking; the caller checks the file type. Returns the
/// descriptor, or -1 with errno set; `created` (when given) tells whether this call made it.
int OpenForAppend(const std::string& path, bool* created = nullptr);

}  // namespace zs
