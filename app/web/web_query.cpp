// web_query.cpp - the page's query checked by the desktop's own rules (app/page_query.h).
//
//   quilloxWebReadQuery(search)   location.search in; JSON out, valid until the next call:
//     {"mode": "show"|"screenshot"|"benchmark", "error": "one sentence"}            refused
//     {"mode": ..., "width": W, "height": H, "fps": [N, D], "gentle": true|false,
//      "shots": [{"seconds": S, "frame": F}], "avOffsetMs": MS}
//
// Frames are numbered as the desktop's --screenshot numbers them (FrameRate::nearestFrame), so a
// page frame and a desktop frame at the same time are the same frame. Main thread only.
#include <cstdio>
#include <string>

#include "app/json_text.h"
#include "app/page_query.h"

namespace quillox {

namespace {

std::string answer;

const char* modeName(PageMode mode) {
    switch (mode) {
    case PageMode::Screenshot: return "screenshot";
    case PageMode::Benchmark: return "benchmark";
    case PageMode::Show: break;
    }
    return "show";
}

} // namespace

} // namespace quillox

using namespace quillox;

extern "C" const char* quilloxWebReadQuery(const char* search) {
    PageQuery query;
    std::string error;
    const bool accepted = readPageQuery(search != nullptr ? search : "", &query, &error);
    answer = std::string("{\"mode\": \"") + modeName(query.mode) + "\"";
    if (!accepted) {
        answer += ", \"error\": ";
        appendJsonString(&answer, error);
        answer += "}";
        return answer.c_str();
    }
    char line[160];
    std::snprintf(line, sizeof line, ", \"width\": %d, \"height\": %d, \"fps\": [%lld, %lld], \"gentle\": %s, \"shots\": [",
                  query.width, query.height, static_cast<long long>(query.fps.numerator),
                  static_cast<long long>(query.fps.denominator), query.gentle ? "true" : "false");
    answer += line;
    for (std::size_t i = 0; i < query.shots.size(); ++i) {
        // %.17g: the page finds its frames by these seconds, which must be the very doubles it asked for.
        std::snprintf(line, sizeof line, "%s{\"seconds\": %.17g, \"frame\": %lld}", i == 0 ? "" : ", ",
                      query.shots[i].seconds, static_cast<long long>(query.shots[i].frame));
        answer += line;
    }
    std::snprintf(line, sizeof line, "], \"avOffsetMs\": %.17g}", query.avOffsetMs);
    answer += line;
    return answer.c_str();
}
