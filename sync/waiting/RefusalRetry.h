#pragma once

#include <memory>
#include <string>

namespace zs {

namespace fb {
class Connection;
}

class TZeiterfassung;
struct TZeitDatSatz;
class RefusalMark;

/// Why a marked record is refused today: books it again in a unit of work that is rolled back,
/// as a run would, so that -wartend names the reason that the mark alone does not keep.
class RefusalRetry {
  public:
    /// The connection must be open and stay open for the object's life.
    explicit RefusalRetry(fb::Connection& connection);
    ~RefusalRetry();
    RefusalRetry(const RefusalRetry&) = delete;
    RefusalRetry& operator=(const RefusalRetry&) = delete;

    /// What follows the mark's meaning on the record's line: the booking's reason when it
    /// refuses the record as the mark says, otherwise what it says today.
    std::string Why(const TZeitDatSatz& satz, const RefusalMark& mark);

  private:
    fb::Connection& connection_;
    std::unique_ptr<TZeiterfassung> zeiterfassung_;
    /// Why nothing can be booked again (the booking module cannot be set up); empty otherwise.
    std::string obstacle_;
};

}  // namespace zs
