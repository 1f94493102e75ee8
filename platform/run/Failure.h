#pragma once

#include <exception>

namespace zs {

/// Whether the error that ended a run is temporary, so that the next run may succeed on its
/// own (the service or the database server unreachable, a time-out, another user's lock, a
/// full disk, a stop), or needs a person (a configuration or setting, a refused password or
/// login, a missing table or right, a reply the program cannot read).
bool IsTemporaryFailure(const std::exception& e);

}  // namespace zs
