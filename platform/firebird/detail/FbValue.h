#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zs::fb {

/// A date-time held apart from a plain double so that a value knows which it is.
struct DateTimeValue {
    double days = 0.0;  ///< days since 1899-12-30, time of day as fraction
    bool operator==(const DateTimeValue&) const = default;
};

/// One column or parameter value as the program sees it. Text is UTF-8 here; the
/// data-access layer converts to and from the connection's ISO 8859-1.
class Value {
  public:
    using Storage =
        std::variant<std::monostate, std::string, std::int64_t, double, DateTimeValue, bool>;

    Value() = default;
    static Value null() { return Value(); }
    static Value text(std::string v) { return Value(Storage(std::move(v))); }
    static Value integer(std::int64_t v) { return Value(Storage(v)); }
    static Value floating(double v) { return Value(Storage(v)); }
    static Value dateTime(double days) { return Value(Storage(DateTimeValue{days})); }
    static Value boolean(bool v) { return Value(Storage(v)); }
    /// NULL where there is no value.
    static Value textOrNull(const std::optional<std::string>& v) { return v ? text(*v) : null(); }
    static Value dateTimeOrNull(const std::optional<double>& days) {
        return days ? dateTime(*days) : null();
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const Storage& storage() const { return storage_; }
    bool operator==(const Value&) const = default;

  private:
    explicit Value(Storage s) : storage_(std::move(s)) {}
    Storage storage_;
};

}  // namespace zs::fb
