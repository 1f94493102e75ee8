#pragma once

#include <string>
#include <string_view>

#include "platform/text/DateTime.h"

namespace zs::locale {

/// Takes the user's locale from the environment (LC_ALL, LC_TIME, LANG, ...) for the whole
/// process; an unknown locale falls back to "C". Call once at start.
void Initialize();

/// Character set of the locale (e.g. "UTF-8", "ISO-8859-1"); UTF-8 under C/POSIX.
std::string Charset();

/// Short date in the locale's form, always with a four-digit year; yyyy-mm-dd under C/POSIX.
std::string FormatShortDate(TDateTime value);
/// Long time in the locale's form; hh:mm:ss under C/POSIX.
std::string FormatLongTime(TDateTime value);
/// Short date, then a blank and the long time unless the time is exactly midnight.
std::string FormatDateTime(TDateTime value);

/// The locale's decimal separator.
char DecimalSeparator();

/// General float form: 15 significant digits, trailing zeros dropped, the locale's decimal
/// separator; fixed notation for 0 and for magnitudes from 0.00001 whose integer part has at
/// most 15 digits, scientific otherwise.
std::string FloatToStr(double value);
/// Reads a float written with the locale's decimal separator; throws EConvertError.
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& result);

/// Reads a date in the locale's short date form (two- or four-digit year); no time part.
bool TryStrToDate(std::string_view text, TDateTime& result);
/// Throws EConvertError naming the text.
TDateTime StrToDate(std::string_view text);

/// Text to date-time in three stages: a date with optional time ("yyyy-mm-dd hh:nn:ss",
/// "yyyy-mm-dd", the short date form followed by a time); then the short date alone; then a
/// decimal number taken as days since 1899-12-30. Throws EConvertError when all three fail.
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDateTime(std::string_view text, TDateTime& result);

}  // namespace zs::locale
