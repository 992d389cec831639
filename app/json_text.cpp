// json_text.cpp - text as a JSON string (see json_text.h).
#include "app/json_text.h"

#include <cstdio>

namespace quillox {

void appendJsonString(std::string* out, const std::string& text) {
    *out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            *out += escaped;
        } else {
            *out += c;   // UTF-8 goes through; a reader decodes it
        }
    }
    *out += '"';
}

} // namespace quillox
