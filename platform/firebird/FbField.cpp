/*
 * Reads one column value as the kind a caller asks for, and writes new values into a row being
 * appended. Each reader visits the Value's storage variant with an Overloaded set of one lambda
 * per stored kind, so every kind has its own rule. NULL (std::monostate) reads as the target's
 * neutral value, and text that does not parse raises EConvertError naming the field. Writers never
 * touch value_: they go through Writable, which throws EDatabaseError when the Field has no
 * writable Value.
 */
#include "platform/firebird/FbField.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "platform/text/IntegerText.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"

namespace zs::fb {
namespace {

// Merges several lambdas into one visitor whose call operators are those of all of them, which is
// the form std::visit takes.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// std::to_chars without a format picks the shortest text that reads back to the same double, so
// 0.1 gives "0.1". The 64-character buffer holds any such text.
std::string FormatDouble(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Tries the locale's own number format first. Otherwise the blank-trimmed text must be one plain
// number in full, so "1.5x" fails because from_chars stops before the x. Trimming is needed
// because from_chars rejects leading blanks, and the empty check makes an all-blank text fail.
bool ParseDouble(std::string_view text, double& out) {
    if (locale::TryStrToFloat(text, out))
        return true;
    text = TrimBlanks(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

bool Field::isNull() const {
    return value_->isNull();
}

std::string Field::asString() const {
    return std::visit(
        Overloaded{[](std::monostate) { return std::string(); },
                   [](const std::string& s) { return s; },
                   [](std::int64_t i) { return std::to_string(i); },
                   [](double d) { return FormatDouble(d); },
                   [](DateTimeValue t) { return IsoDateTime(DecodeDateTime(t.days)); },
                   [](bool b) { return std::string(b ? "True" : "False"); }},
        value_->storage());
}

std::int64_t Field::asInt64() const {
    return std::visit(
        Overloaded{[](std::monostate) { return std::int64_t{0}; },
                   [this](const std::string& s) {
                       // Surrounding blanks are ignored, so " 42 " reads 42. Any text ParseInt64
                       // rejects raises EConvertError, quoting the untrimmed text.
                       const auto v = ParseInt64(TrimBlanks(s));
                       if (!v)
                           throw EConvertError("'" + s + "' ist keine gültige ganze Zahl (Feld " +
                                               name() + ")");
                       return *v;
                   },
                   [](std::int64_t i) { return i; },
                   [this](double d) {
                       // Rounds in the current rounding mode, which by default sends halves to the
                       // even neighbour: 2.5 reads 2 and 3.5 reads 4.
                       const double r = std::nearbyint(d);
                       // The negated comparison also catches NaN, which compares false with
                       // everything. The bound keeps the cast below within std::int64_t, whose
                       // limit is about 9.22e18.
                       if (!(std::fabs(r) < 9.2e18))
                           throw EConvertError(FormatDouble(d) +
                                               " ist keine gültige ganze Zahl (Feld " + name() +
                                               ")");
                       return static_cast<std::int64_t>(r);
                   },
                   [](DateTimeValue t) { return static_cast<std::int64_t>(std::trunc(t.days)); },
                   [](bool b) { return std::int64_t{b ? 1 : 0}; }},
        value_->storage());
}

std::int32_t Field::asInteger() const {
    // Goes through asInt64, so text, floating and date-time values follow its rules, then narrows:
    // 3000000000 passes asInt64 but raises EConvertError here.
    const std::int64_t v = asInt64();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(std::to_string(v) + " ist keine gültige ganze Zahl (Feld " + name() +
                            ")");
    return static_cast<std::int32_t>(v);
}

double Field::asFloat() const {
    return std::visit(
        Overloaded{
            [](std::monostate) { return 0.0; },
            [this](const std::string& s) {
                double v = 0;
                if (!ParseDouble(s, v))
                    throw EConvertError("'" + s + "' ist keine gültige Gleitkommazahl (Feld " +
                                        name() + ")");
                return v;
            },
            [](std::int64_t i) { return static_cast<double>(i); }, [](double d) { return d; },
            [](DateTimeValue t) { return t.days; }, [](bool b) { return b ? 1.0 : 0.0; }},
        value_->storage());
}

double Field::asDateTime() const {
    return std::visit(
        Overloaded{[](std::monostate) { return 0.0; },
                   [](const std::string& s) { return locale::StrToDateTime(s); },
                   [](std::int64_t i) { return static_cast<double>(i); },
                   [](double d) { return d; }, [](DateTimeValue t) { return t.days; },
                   [this](bool) -> double {
                       throw EConvertError("Ein Wahrheitswert ist kein Zeitpunkt (Feld " + name() +
                                           ")");
                   }},
        value_->storage());
}

bool Field::asBoolean() const {
    return std::visit(
        Overloaded{[](std::monostate) { return false; },
                   [this](const std::string& s) {
                       // Words come first, blank-trimmed and case-insensitive, so " true " reads
                       // true. Otherwise the text is read as an integer: "2" reads true, "0"
                       // false, and a text such as "yes" throws.
                       const std::string_view text = TrimBlanks(s);
                       if (AsciiEqualsNoCase(text, "TRUE"))
                           return true;
                       if (AsciiEqualsNoCase(text, "FALSE"))
                           return false;
                       const auto v = ParseInt64(text);
                       if (!v)
                           throw EConvertError(
                               "'" + s + "' ist kein gültiger Wahrheitswert (Feld " + name() + ")");
                       return *v != 0;
                   },
                   [](std::int64_t i) { return i != 0; }, [](double d) { return d != 0.0; },
                   [](DateTimeValue t) { return t.days != 0.0; }, [](bool b) { return b; }},
        value_->storage());
}

namespace {

// Query::field and Table::field build Fields without a writable Value, so assigning through such a
// Field raises EDatabaseError instead of changing the read view.
Value& Writable(Value* writable, const std::string& name) {
    if (writable == nullptr)
        throw EDatabaseError("Feld " + name +
                             " kann nicht geändert werden: es wird kein Datensatz angefügt");
    return *writable;
}

}  // namespace

// The setters can be const because they change the Value behind writable_, not the Field. Each
// replaces the whole Value, so the stored kind follows the setter used.
void Field::setString(std::string v) const {
    Writable(writable_, name()) = Value::text(std::move(v));
}
void Field::setInteger(std::int64_t v) const {
    Writable(writable_, name()) = Value::integer(v);
}
void Field::setFloat(double v) const {
    Writable(writable_, name()) = Value::floating(v);
}
void Field::setDateTime(double days) const {
    Writable(writable_, name()) = Value::dateTime(days);
}
void Field::setNull() const {
    Writable(writable_, name()) = Value::null();
}

}  // namespace zs::fb
