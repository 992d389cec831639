// json_text.h - text from outside written into JSON: the page's query answer (app/web/web_query.cpp)
// and the benchmark's figures (a driver names its renderer as it likes).
//
// Any thread; no state.
#pragma once

#include <string>

namespace quillox {

// Appends text to *out as a JSON string, quotes included: quotes, backslashes and control
// characters escaped, everything else (UTF-8 included) as it is.
void appendJsonString(std::string* out, const std::string& text);

} // namespace quillox
