#include "platform/firebird/detail/FbClient.h"

namespace zs::fb::detail {

Firebird::IMaster* ClientMaster() {
    return Firebird::fb_get_master_interface();
}

ISC_LONG ClientSqlCode(const ISC_STATUS* status) {
    return isc_sqlcode(status);
}

}  // namespace zs::fb::detail
