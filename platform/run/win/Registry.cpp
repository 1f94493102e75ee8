/*
 * Reads and writes 32-bit integer values under HKEY_CURRENT_USER. Key paths lose trailing
 * backslashes before they reach the API, and every error text names the full value path. A missing
 * key or value reads as nullopt, while a value of another type or a failed read, create or write
 * throws ERegistryError. A key opened for writing is held by a unique_ptr, so it is closed even
 * when the write throws.
 */
#include "platform/run/Registry.h"

#include <memory>
#include <type_traits>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs {
namespace {

// Trailing backslashes are removed, so "Software\App\" and "Software\App" name the same key.
std::wstring KeyPath(std::string_view key) {
    std::string path(key);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return win::Widen(path);
}

// Deleter that lets a unique_ptr close the key when the handle leaves scope, including on a throw.
struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

}  // namespace

// Used for error texts only: key "A\B" and name "X" give "HKEY_CURRENT_USER\A\B\X"; a backslash is
// added only where the key lacks one.
std::string Registry::ValuePath(std::string_view key, std::string_view name) {
    std::string path = "HKEY_CURRENT_USER\\" + std::string(key);
    if (!path.ends_with('\\'))
        path += '\\';
    return path + std::string(name);
}

std::optional<std::int32_t> Registry::ReadInteger(std::string_view key, std::string_view name) {
    const std::wstring path = KeyPath(key);
    const std::wstring valueName = win::Widen(name);
    // Existence and type first: a missing value is no error, a value of another type is.
    DWORD type = REG_NONE;
    // With no data buffer this call only reports whether the value exists and its type.
    LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, path.c_str(), valueName.c_str(), RRF_RT_ANY, &type,
                              nullptr, nullptr);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
        return std::nullopt;
    if (rc == ERROR_SUCCESS && type != REG_DWORD)
        throw ERegistryError("Registrierungswert " + ValuePath(key, name) +
                             " ist keine 32-Bit-Ganzzahl (REG_DWORD)");
    DWORD value = 0;
    DWORD size = sizeof value;
    // Only after a successful probe; otherwise rc still holds the probe's other error, which the
    // throw below reports.
    if (rc == ERROR_SUCCESS)
        rc = RegGetValueW(HKEY_CURRENT_USER, path.c_str(), valueName.c_str(), RRF_RT_REG_DWORD,
                          nullptr, &value, &size);
    if (rc != ERROR_SUCCESS)
        throw ERegistryError("Registrierungswert kann nicht gelesen werden: " +
                             ValuePath(key, name) + ": " + win::ErrorText(static_cast<DWORD>(rc)));
    // The bits are taken as they are: a stored 0xFFFFFFFF reads as -1.
    return static_cast<std::int32_t>(value);
}

void Registry::WriteInteger(std::string_view key, std::string_view name, std::int32_t value) {
    HKEY raw = nullptr;
    // Opens the key, or creates it together with any missing parent keys, with set-value access
    // only.
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(key).c_str(), 0, nullptr, 0,
                                 KEY_SET_VALUE, nullptr, &raw, nullptr);
    if (rc != ERROR_SUCCESS)
        throw ERegistryError(
            "Registrierungsschlüssel kann nicht angelegt werden: HKEY_CURRENT_USER\\" +
            std::string(key) + ": " + win::ErrorText(static_cast<DWORD>(rc)));
    const KeyHandle handle(raw);
    // The signed value is stored by its bits, so -1 is written as 0xFFFFFFFF and reads back as -1.
    const auto data = static_cast<DWORD>(value);
    rc = RegSetValueExW(handle.get(), win::Widen(name).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&data), sizeof data);
    if (rc != ERROR_SUCCESS)
        throw ERegistryError("Registrierungswert kann nicht geschrieben werden: " +
                             ValuePath(key, name) + ": " + win::ErrorText(static_cast<DWORD>(rc)));
}

}  // namespace zs
