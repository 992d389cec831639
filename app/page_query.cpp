/*
 * Splits the query into name and value pairs, decodes them, and ends with either a filled record
 * or one refusal sentence. The loop only notes what was given; the checks after it run in a fixed
 * order, so the order of names in the link does not decide which broken rule is reported. Values
 * gather in a local record that is copied out at the very end, which is why a refusal leaves the
 * caller nothing but the mode. The frame rate is read before the screenshot times because it turns
 * them into frame numbers.
 */
#include "app/page_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/option_values.h"

namespace quillox {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; decode() tests for that before it
// converts.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// As a browser's URLSearchParams decodes: '+' is a space, %XX a byte, a stray '%' itself.
std::string decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%2C" gives 2 * 16 + 12 = 44, a comma, so screenshot=1%2C2 is later split into two
            // times just like 1,2.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            // A '%' with fewer than two characters after it lands here too, so "5%" stays "5%" and
            // nothing is read past the end.
            out += c;
        }
    }
    return out;
}

// A refused value is quoted back, but a pasted page of text is not.
std::string quoted(const std::string& value) {
    constexpr std::size_t longest = 40;
    return value.size() <= longest ? value : value.substr(0, longest) + "...";
}

// Milliseconds as "-40", "25" or "12.5": a sign, digits and at most one point, within the limit.
bool parseOffsetMs(const std::string& text, double* out) {
    // The sign is stepped over here and read later by strtod, which gets the whole text; a second
    // sign is refused by the loop.
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t digitsFrom = at;
    bool point = false;
    std::size_t digits = 0;
    for (; at < text.size(); ++at) {
        if (text[at] == '.' && !point) point = true;
        else if (text[at] >= '0' && text[at] <= '9') ++digits;
        else return false;
    }
    // Digits are counted apart from the point, so "-" and "." are refused while ".5" and "5."
    // pass. The 12 characters allowed include the point but not the sign.
    if (digits == 0 || text.size() - digitsFrom > 12) return false;
    const double value = std::strtod(text.c_str(), nullptr);
    if (!(std::fabs(value) <= largestAvOffsetMs)) return false;
    *out = value;
    return true;
}

// Presence is kept apart from the value because "benchmark" and "benchmark=" both have an empty
// value and still count as given.
struct Parameter {
    bool given = false;
    std::string value;
};

} // namespace

bool readPageQuery(const std::string& search, PageQuery* out, std::string* error) {
    Parameter screenshot, benchmark, size, fps, gentle, avOffset;
    const std::pair<const char*, Parameter*> known[] = {{"screenshot", &screenshot},
                                                        {"benchmark", &benchmark},
                                                        {"size", &size},
                                                        {"fps", &fps},
                                                        {"gentle", &gentle},
                                                        {"av-offset", &avOffset}};
    std::string duplicate;
    std::size_t at = !search.empty() && search[0] == '?' ? 1 : 0;
    // The last pair sets at to size + 1, which ends the loop. An empty query makes one turn with
    // an empty pair, which is skipped.
    while (at <= search.size()) {
        std::size_t end = search.find('&', at);
        if (end == std::string::npos) end = search.size();
        const std::string pair = search.substr(at, end - at);
        at = end + 1;
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // Cut at '&' and the first '=' before decoding, so an encoded %26 or %3D stays inside its
        // value.
        const std::string name = decode(pair.substr(0, equals));
        for (const auto& [knownName, parameter] : known) {
            if (name != knownName) continue;
            // Keeps the first repeated name for the message; a repeat counts even when both values
            // are equal.
            if (parameter->given && duplicate.empty()) duplicate = name;
            parameter->given = true;
            parameter->value = equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1));
        }
    }

    PageQuery query;
    query.mode = screenshot.given ? PageMode::Screenshot : benchmark.given ? PageMode::Benchmark : PageMode::Show;
    *out = PageQuery{};
    // Set ahead of every check, since each refusal must still report the mode. With both modes
    // given, that is Screenshot.
    out->mode = query.mode;
    auto refuse = [error](const std::string& sentence) {
        *error = sentence;
        return false;
    };
    if (!duplicate.empty()) return refuse("The query gives " + duplicate + "= twice; give it once.");
    if (screenshot.given && benchmark.given)
        return refuse("The query asks for both screenshot= and benchmark; choose one.");
    if (query.mode == PageMode::Show && (size.given || fps.given))
        return refuse(std::string("The query's ") + (size.given ? "size=" : "fps=") +
                      " applies only with screenshot= or benchmark; the show's size is chosen in the dialog.");
    if (query.mode == PageMode::Benchmark && fps.given)
        return refuse("The query's fps= does not apply to the benchmark, which runs at its own rate.");
    if (query.mode != PageMode::Show && avOffset.given)
        return refuse("The query's av-offset= applies only to the show; fixed-step frames have no sound to meet.");
    if (avOffset.given && !parseOffsetMs(avOffset.value, &query.avOffsetMs))
        return refuse("The query's av-offset=" + quoted(avOffset.value) + " is refused: give milliseconds from -2000 to 2000, "
                      "such as 40 when the sound comes 40 ms late (a Bluetooth headset, a TV) or -20 when the picture does.");
    if (benchmark.given && !benchmark.value.empty())
        return refuse("The query's benchmark takes no value (benchmark=" + quoted(benchmark.value) + ").");
    if (gentle.given && !gentle.value.empty())
        return refuse("The query's gentle takes no value (gentle=" + quoted(gentle.value) + ").");
    query.gentle = gentle.given;

    // The benchmark's size goes in before size= is parsed, so a given size replaces it; a
    // screenshot keeps the record's 800x600.
    if (query.mode == PageMode::Benchmark) {
        query.width = benchmarkFrameWidth;
        query.height = benchmarkFrameHeight;
    }
    if (size.given && !parseSize(size.value, &query.width, &query.height))
        return refuse("The query's size=" + quoted(size.value) + " is refused: give " + sizeRule() + ".");
    if (fps.given && !parseFrameRate(fps.value, &query.fps))
        return refuse("The query's fps=" + quoted(fps.value) + " is refused: give " + frameRateRule() + ".");
    if (query.mode == PageMode::Screenshot) {
        // Serves only the message: "1,2,,4" counts 4 and is refused with time 3 of 4 quoted as
        // empty.
        const std::size_t count = 1 + static_cast<std::size_t>(std::count(screenshot.value.begin(), screenshot.value.end(), ','));
        std::size_t from = 0;
        for (std::size_t index = 1;; ++index) {
            const std::size_t comma = screenshot.value.find(',', from);
            const std::string text = screenshot.value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            PageShot shot;
            if (!parseSeconds(text, &shot.seconds)) {
                std::string which;
                if (count > 1)
                    which = " (time " + std::to_string(index) + " of " + std::to_string(count) + " is \"" + quoted(text) + "\")";
                return refuse("The query's screenshot=" + quoted(screenshot.value) + " is refused: give " + secondsRule() +
                              (count > 1 ? ", separated by commas" : "") + which + ".");
            }
            // parseSeconds has already ruled out negative times, which nearestFrame requires. 12.5
            // seconds is frame 750 at 60 fps and frame 749 at 60000/1001.
            shot.frame = query.fps.nearestFrame(shot.seconds);
            query.shots.push_back(shot);
            if (comma == std::string::npos) break;
            // After a trailing comma this equals the value's length, so the next turn reads an
            // empty text and refuses it.
            from = comma + 1;
        }
    }
    *out = query;
    return true;
}

} // namespace quillox
