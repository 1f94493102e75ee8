#include "config/CGlobalConst.h"

namespace zs {

std::string CleanFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case '\t':
            case '"':
            case '*':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace zs
