#pragma once

#include <cstdint>
#include <string>

#include "platform/firebird/detail/FbValue.h"

namespace zs::fb {

/// A column of the current row of a query, keyed table or data set, by name or position.
/// A light view: valid while its owner stays on the same row.
class Field {
  public:
    Field(const Value* value, const std::string* name, bool booleanColumn,
          Value* writable = nullptr)
        : value_(value), name_(name), boolean_(booleanColumn), writable_(writable) {}

    const std::string& name() const { return *name_; }
    bool isNull() const;
    /// Text form; NULL reads as the empty string. Numbers in their shortest round-trip form,
    /// date-times as "yyyy-mm-dd hh:nn:ss", Booleans as "True"/"False".
    std::string asString() const;
    std::int32_t asInteger()
        const;  ///< NULL reads 0; a text that is no integer raises EConvertError
    std::int64_t asInt64() const;
    double asFloat() const;     ///< NULL reads 0
    double asDateTime() const;  ///< days since 1899-12-30; NULL reads 0
    bool asBoolean() const;     ///< NULL reads false; integers: non-zero is true
    /// True when the column is an integer column of a Boolean domain and the owner maps them.
    bool isBoolean() const { return boolean_; }
    const Value& value() const { return *value_; }

    /// Assignment on a row being appended to a data set; throws EDatabaseError otherwise.
    void setString(std::string v) const;
    void setInteger(std::int64_t v) const;
    void setFloat(double v) const;
    void setDateTime(double days) const;
    void setNull() const;

  private:
    const Value* value_;
    const std::string* name_;
    bool boolean_;
    Value* writable_;
};

}  // namespace zs::fb
