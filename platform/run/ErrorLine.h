#pragma once

#include <exception>
#include <string>

namespace zs {

/// The error line of a failed run, "<Type>: <message>", as the console, the log file, the run
/// summary and -check show it: the type an Error carries, else the exception's own type name.
std::string ErrorLine(const std::exception& e);
std::string ErrorLine(const std::string& typeName, const std::string& message);

/// The line after an error line that says what to do about it ("Hinweis: ...").
std::string HintLine(const std::string& hint);

}  // namespace zs
