/*
 * Builds error lines as a type name, a colon and the message, and hint lines with a fixed prefix.
 * The type name is the one an Error carries, else the demangled name of the exception's dynamic
 * type, or the raw name when demangling fails.
 */
#include "platform/run/ErrorLine.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/run/Errors.h"

namespace zs {
namespace {

std::string TypeNameOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->typeName();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

}  // namespace

std::string ErrorLine(const std::exception& e) {
    return ErrorLine(TypeNameOf(e), e.what());
}

std::string ErrorLine(const std::string& typeName, const std::string& message) {
    return typeName + ": " + message;
}

std::string HintLine(const std::string& hint) {
    return "Hinweis: " + hint;
}

}  // namespace zs
