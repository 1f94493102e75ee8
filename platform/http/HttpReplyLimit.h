#pragma once

#include <cstddef>
#include <string>

namespace zs {

/// The largest reply the service requests accept: ZEITSYNC_MAX_REPLY_MB in whole MiB (at least
/// 1), else 256 MiB. A value that is not such a number raises Exception naming the setting and
/// the value.
std::size_t ReplyLimitFromEnvironment();

/// The message of the error that a reply over `limit` bytes raises.
std::string ReplyTooLargeMessage(std::size_t limit);

}  // namespace zs
