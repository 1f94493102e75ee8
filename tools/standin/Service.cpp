/*
 * Implements the service side of the three endpoints over state held in memory: a firm id string
 * and a password digest fixed at construction, the scenario JSON text, and the upload path. Each
 * call first checks the firm id and digest, answering "Passwortfehler" on a mismatch, and only
 * then takes the mutex. getData returns the scenario text. delData counts its "zeiten" and
 * "mitzeiten" entries and replaces it with empty lists. syncData validates an upload, stores it
 * byte for byte and reports the sizes of three arrays.
 */
#include "Service.h"

#include <iconv.h>
#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace standin {
namespace {

// A failed check still answers with status 200; only the text tells the client it was refused.
const Answer kPasswortfehler{200, "Passwortfehler\n"};
constexpr const char* kNoTimes = R"({"zeiten":[],"mitzeiten":[]})";

std::string Sha1(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The buffer holds up to EVP_MAX_MD_SIZE bytes; for SHA-1, length becomes 20.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 failed");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Characters that Windows-1252 lacks become '?', as the client's code-page conversion does.
std::string ToWindows1252(const std::string& utf8) {
    iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv lacks WINDOWS-1252");
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char buffer[256];
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        // When the 256-byte buffer fills, iconv stops with E2BIG; the converted part is appended
        // and the loop calls again from where it stopped.
        const std::size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, sizeof buffer - oLeft);
        // On any other failure, the bytes converted before the bad character are kept, a '?' is
        // added, and `in` moves past the lead byte and every following continuation byte (bit
        // pattern 10xxxxxx).
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            // Skip the whole UTF-8 sequence of the character that could not be converted.
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    iconv_close(cd);
    return out;
}

int Count(const rapidjson::Value& doc, const char* member) {
    const auto m = doc.FindMember(member);
    // A missing member, or one that is not an array, counts as 0.
    return m != doc.MemberEnd() && m->value.IsArray() ? static_cast<int>(m->value.Size()) : 0;
}

}  // namespace

Service::Service(std::int64_t firmenId, const std::string& password, std::string scenario,
                 std::string uploadPath)
    : firmenId_(std::to_string(firmenId)),
      digest_(Digest(ToWindows1252(password))),
      scenario_(std::move(scenario)),
      uploadPath_(std::move(uploadPath)) {}

std::string Service::Digest(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "*";
    // The 20 digest bytes become 40 hex digits after "*", 41 characters in all; a byte 0x3F gives
    // '3' then 'F'.
    for (const char c : Sha1(Sha1(bytes))) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

bool Service::authorised(const std::string& fid, const std::string& pwh) const {
    // This is a plain string comparison: with firm id 42, a FID of "042" is rejected.
    return fid == firmenId_ && pwh == digest_;
}

Answer Service::getData(const std::string& fid, const std::string& pwh) {
    if (!authorised(fid, pwh))
        return kPasswortfehler;
    const std::lock_guard lock(mutex_);
    return Answer{200, scenario_};
}

Answer Service::delData(const std::string& fid, const std::string& pwh) {
    if (!authorised(fid, pwh))
        return kPasswortfehler;
    const std::lock_guard lock(mutex_);
    rapidjson::Document doc;
    // A scenario that does not parse, or is not an object, reports 0 of each but is still
    // replaced.
    doc.Parse(scenario_.c_str(), scenario_.size());
    const int zeiten = doc.IsObject() ? Count(doc, "zeiten") : 0;
    const int starts = doc.IsObject() ? Count(doc, "mitzeiten") : 0;
    // From here on, getData serves the empty lists, since only the constructor and this line set
    // scenario_.
    scenario_ = kNoTimes;
    return Answer{200, "OK: " + std::to_string(zeiten) + " Zeiten und " + std::to_string(starts) +
                           " Mitarbeiterstarts gelöscht"};
}

Answer Service::syncData(const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError())
        return Answer{400, std::string("Ungültiges JSON: ") +
                               rapidjson::GetParseError_En(doc.GetParseError()) + " bei Zeichen " +
                               std::to_string(doc.GetErrorOffset()) + "\n"};
    if (!doc.IsObject())
        return Answer{400, "Ungültiges JSON: kein Objekt\n"};
    // Through a const view both sides of == are const iterators, which C++20 compares
    // without ambiguity.
    const rapidjson::Value& root = doc;
    const auto fid = root.FindMember("FirmenID");
    const auto pwh = root.FindMember("Passwort");
    // The firm id must be a JSON integer, not a string; it is turned into decimal text so the same
    // comparison as for the GET endpoints applies.
    if (fid == root.MemberEnd() || !fid->value.IsInt64() || pwh == root.MemberEnd() ||
        !pwh->value.IsString() ||
        !authorised(std::to_string(fid->value.GetInt64()), pwh->value.GetString()))
        return kPasswortfehler;

    const std::lock_guard lock(mutex_);
    // Each accepted upload replaces the previous file, and the mutex keeps two uploads from
    // writing it at once.
    std::ofstream out(uploadPath_, std::ios::binary | std::ios::trunc);
    out << body;
    out.flush();
    if (!out)
        return Answer{500, "Upload nicht gespeichert\n"};
    // Reports the lengths of the arrays "mitarbeiter", "tat" and "auftraege", with 0 for any that
    // is missing.
    return Answer{200, "OK\nMitarbeiter: " + std::to_string(Count(doc, "mitarbeiter")) +
                           "\nTätigkeiten: " + std::to_string(Count(doc, "tat")) +
                           "\nAufträge: " + std::to_string(Count(doc, "auftraege")) + "\n"};
}

}  // namespace standin
