#pragma once

#include <cstddef>
#include <string>

namespace zs {

/// The largest reply the service requests accept, in bytes: ZEITSYNC_MAX_REPLY_MB MiB, else
/// 256 MiB.
std::size_t ReplyLimit();

/// The message of the error that a reply over `limit` bytes raises.
std::string ReplyTooLargeMessage(std::size_t limit);

}  // namespace zs
