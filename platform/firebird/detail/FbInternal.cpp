#include "platform/firebird/detail/FbInternal.h"

#include <ibase.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/firebird/FbLeakSuppressions.h"
#include "platform/firebird/detail/FbClient.h"
#include "platform/firebird/detail/FbColumns.h"
#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::fb::detail {
namespace {

constexpr std::int64_t kTicksPerDay = 864'000'000;  // ISC_TIME counts 1/10000 s
constexpr ISC_DATE kDate18991230 = 15018;           // ISC_DATE counts from 1858-11-17

// ASCII only: the <cctype> tests follow the user's locale, and in a single-byte locale they
// would take the bytes of a UTF-8 letter for identifier characters.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Length of a quoted literal or identifier starting at `pos` (a doubled quote stays inside).
std::size_t QuotedLength(std::string_view s, std::size_t pos) {
    const char quote = s[pos];
    std::size_t i = pos + 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1 - pos;
        }
        ++i;
    }
    return s.size() - pos;
}

// Length of a comment starting at `pos`, or 0 when none starts there.
std::size_t CommentLength(std::string_view s, std::size_t pos) {
    if (s.compare(pos, 2, "--") == 0) {
        const auto end = s.find('\n', pos);
        return (end == std::string_view::npos ? s.size() : end) - pos;
    }
    if (s.compare(pos, 2, "/*") == 0) {
        const auto end = s.find("*/", pos + 2);
        return (end == std::string_view::npos ? s.size() : end + 2) - pos;
    }
    return 0;
}

// The status vector as one line: "SQLCODE -204, GDS 335544580: Dynamic SQL Error; ...".
std::string FormatStatus(const Firebird::IStatus* status) {
    const intptr_t* errors = status->getErrors();
    const long gds = errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
    std::array<char, 2048> buffer{};
    Master()->getUtilInterface()->formatStatus(buffer.data(), buffer.size() - 1,
                                               const_cast<Firebird::IStatus*>(status));
    std::string text(buffer.data());
    // The client puts each part of the status vector on a line of its own.
    std::string oneLine;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!oneLine.empty() && i + 1 < text.size())
                oneLine += "; ";
            // Continuation lines start with '-'.
            if (i + 1 < text.size() && text[i + 1] == '-')
                ++i;
            continue;
        }
        oneLine += c;
    }
    while (!oneLine.empty() && (oneLine.back() == ' ' || oneLine.back() == ';'))
        oneLine.pop_back();
    return "SQLCODE " + std::to_string(ClientSqlCode(errors)) + ", GDS " + std::to_string(gds) +
           ": " + oneLine;
}

// The fault a code names; nullopt for a code that names none (the many that only add detail,
// and every error not known to be the data's own).
std::optional<DatabaseFault> FaultOfCode(long gds) {
    switch (gds) {
        case isc_lock_conflict:
        case isc_deadlock:
        case isc_update_conflict:
        case isc_lock_timeout:
        case isc_virmemexh:
            return DatabaseFault::Transient;
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_shutinprog:
        case isc_att_shutdown:
            return DatabaseFault::ConnectionLost;
        // Disk full shows as an I/O error with the system's "No space left on device"; a file
        // that cannot be opened at all says so in a code of its own (below).
        case isc_io_error:
        case isc_io_read_err:
        case isc_io_write_err:
            return DatabaseFault::Unwritable;
        // The set-up: a database file that is not there or that the account may not open, a
        // database made read-only, a refused login, a missing right, a table or column that
        // is not there. Named here so that no other code of the same error can make it look
        // like a fault that passes.
        case isc_io_open_err:
        case isc_io_create_err:
        case isc_io_access_err:
        case isc_bad_db_format:
        case isc_read_only_database:
        case isc_lock_dir_access:
        case isc_login:
        case isc_no_priv:
        case isc_dsql_relation_err:
        case isc_dsql_field_err:
        case isc_dsql_column_pos_err:
            return DatabaseFault::Setup;
        case isc_unique_key_violation:
        case isc_no_dup:
            return DatabaseFault::DuplicateKey;
        // The row's own values: a value that does not fit or does not convert, a constraint,
        // a trigger's exception.
        case isc_arith_except:
        case isc_string_truncation:
        case isc_numeric_out_of_range:
        case isc_convert_error:
        case isc_date_range_exceeded:
        case isc_datetime_range_exceeded:
        case isc_invalid_date_val:
        case isc_malformed_string:
        case isc_transliteration_failed:
        case isc_not_valid:
        case isc_not_valid_for:
        case isc_check_constraint:
        case isc_foreign_key:
        case isc_except:
        case isc_except2:
            return DatabaseFault::Permanent;
        default:
            return std::nullopt;
    }
}

// Which of two faults named in one status vector decides: the one that ends the most.
int Weight(DatabaseFault f) {
    switch (f) {
        case DatabaseFault::ConnectionLost:
            return 5;
        case DatabaseFault::Unwritable:
            return 4;
        case DatabaseFault::Transient:
            return 3;
        case DatabaseFault::DuplicateKey:
            return 2;
        case DatabaseFault::Permanent:
            return 1;
        case DatabaseFault::Setup:
            break;
    }
    return 0;
}

}  // namespace

DatabaseFault FaultOf(const intptr_t* errors) {
    // The decisive code need not come first: a lock time-out, for instance, is reported as
    // "lock time-out on wait transaction" followed by "deadlock" and "update conflicts ...",
    // a full disk as a failed statement followed by the I/O error.
    // A vector that names no known fault is the surroundings': a missing right, an unknown
    // column, or anything else that every row meets alike. Only a code known to name the
    // row's own data makes the data the culprit. A code that names the set-up decides
    // whatever else the vector says: a file that cannot be opened is also an I/O error.
    DatabaseFault fault = DatabaseFault::Setup;
    for (const intptr_t* p = errors; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2;
            continue;
        }
        if (kind == isc_arg_gds) {
            const std::optional<DatabaseFault> f = FaultOfCode(static_cast<long>(*p));
            if (f == DatabaseFault::Setup)
                return DatabaseFault::Setup;
            if (f && Weight(*f) > Weight(fault))
                fault = *f;
        }
        ++p;
    }
    return fault;
}

void Status::checkException(Status* wrapper) {
    if (wrapper->dirty && (wrapper->getState() & Firebird::IStatus::STATE_ERRORS)) {
        const intptr_t* errors = wrapper->status->getErrors();
        const long gds = errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
        const int sqlCode = static_cast<int>(ClientSqlCode(errors));
        throw EFirebirdError(FormatStatus(wrapper->status), sqlCode, gds, FaultOf(errors));
    }
}

OwnedStatus::OwnedStatus() : wrapper_(Master()->getStatus()) {}

OwnedStatus::~OwnedStatus() {
    wrapper_.dispose();
}

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = ClientMaster();
    return master;
}

void RethrowWithTable(std::string_view table) {
    try {
        throw;
    } catch (const EFirebirdError& e) {
        const std::string suffix = TableSuffix(table);
        std::string message = e.what();
        if (suffix.empty() || message.ends_with(suffix))
            throw;
        throw EFirebirdError(message + suffix, e.sqlCode(), e.gdsCode(), e.fault());
    }
}

std::string StatementTable(std::string_view sql) {
    bool afterKeyword = false;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (const auto comment = CommentLength(sql, i)) {
            i += comment;
        } else if (c == '\'') {
            i += QuotedLength(sql, i);
        } else if (c == '"') {
            const auto len = QuotedLength(sql, i);
            if (afterKeyword)
                return std::string(sql.substr(i + 1, len >= 2 ? len - 2 : 0));
            i += len;
        } else if (IsIdentChar(c)) {
            std::size_t end = i;
            while (end < sql.size() && IsIdentChar(sql[end]))
                ++end;
            const std::string word = AsciiUpperCase(sql.substr(i, end - i));
            i = end;
            if (afterKeyword) {
                if (word != "OR" && word != "INSERT" && word != "INTO")
                    return word;
            } else if (word == "FROM" || word == "INTO" || word == "UPDATE" || word == "TABLE") {
                afterKeyword = true;
            }
        } else {
            ++i;
        }
    }
    return {};
}

TranslatedSql TranslateParameters(std::string_view sql) {
    TranslatedSql result;
    result.text.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        std::size_t len = CommentLength(sql, i);
        if (len == 0 && (c == '\'' || c == '"'))
            len = QuotedLength(sql, i);
        if (len > 0) {
            result.text.append(sql.substr(i, len));
            i += len;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() && IsIdentStart(sql[i + 1])) {
            std::size_t end = i + 1;
            while (end < sql.size() && IsIdentChar(sql[end]))
                ++end;
            const std::string name = AsciiUpperCase(sql.substr(i + 1, end - i - 1));
            const auto found = std::find(result.names.begin(), result.names.end(), name);
            result.positions.push_back(static_cast<std::size_t>(found - result.names.begin()));
            if (found == result.names.end())
                result.names.push_back(name);
            result.text += '?';
            i = end;
            continue;
        }
        result.text += c;
        ++i;
    }
    // Firebird refuses a statement terminator; texts written for other tools may end with one.
    const auto last = result.text.find_last_not_of("; \t\r\n\v\f");
    result.text.erase(last == std::string::npos ? 0 : last + 1);
    return result;
}

ISC_TIMESTAMP ToTimestamp(double days) {
    const double whole = std::trunc(days);
    auto day = static_cast<std::int64_t>(whole);
    auto ticks = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * kTicksPerDay));
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        ++day;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(day + kDate18991230);
    ts.timestamp_time = static_cast<ISC_TIME>(ticks);
    return ts;
}

double FromTimestamp(ISC_DATE date, ISC_TIME time) {
    const auto day = static_cast<double>(static_cast<std::int64_t>(date) - kDate18991230);
    const double fraction = static_cast<double>(time) / static_cast<double>(kTicksPerDay);
    // A negative date-time keeps its time of day as a positive fraction.
    return day >= 0 ? day + fraction : day - fraction;
}

}  // namespace zs::fb::detail

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return zs::fb::kLeakSuppressions;
}

extern "C" const char* __lsan_default_options() {
    return zs::fb::kLeakOptions;
}
#endif
