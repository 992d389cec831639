// The benchmark's JSON stays JSON whatever the driver calls its renderer: the name is the one text
// in it that comes from outside.
#include <gtest/gtest.h>

#include <string>

#include "app/benchmark.h"

namespace quillox {
namespace {

std::string rendererLine(const char* renderer) {
    const std::string head = benchmarkJsonHead(64, 48, renderer, 100.0);
    const std::size_t from = head.find("  \"renderer\": ");
    if (from == std::string::npos) return "(no renderer member in: " + head + ")";
    return head.substr(from, head.find('\n', from) - from);
}

TEST(BenchmarkJson, RendererNameIsWrittenAsAJsonString) {
    const struct {
        const char* renderer;
        const char* line;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", R"j(  "renderer": "llvmpipe (LLVM 15.0.6, 256 bits)",)j"},
        {R"j(ANGLE "Vendor" C:\gl)j", R"j(  "renderer": "ANGLE \"Vendor\" C:\\gl",)j"},
        {"tab\there\nline", R"j(  "renderer": "tab\u0009here\u000aline",)j"},
        {"Gr\xc3\xa4" "fik", "  \"renderer\": \"Gr\xc3\xa4" "fik\","},   // UTF-8 goes through as it is
        {nullptr, R"j(  "renderer": "",)j"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(rendererLine(each.renderer), each.line) << (each.renderer != nullptr ? each.renderer : "(null)");
}

} // namespace
} // namespace quillox
