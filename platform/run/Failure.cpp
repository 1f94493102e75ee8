#include "platform/run/Failure.h"

#include "platform/run/Errors.h"
#include "platform/run/StopSignal.h"

namespace zs {

bool IsTemporaryFailure(const std::exception& e) {
    if (dynamic_cast<const EStopped*>(&e) != nullptr)
        return true;
    // A server error, a request time-out, too many requests: the service's own state.
    if (const auto* http = dynamic_cast<const EHttpError*>(&e))
        return http->status() >= 500 || http->status() == 408 || http->status() == 429;
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->temporary();
    return false;
}

}  // namespace zs
