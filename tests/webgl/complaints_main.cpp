// complaints_main.cpp - the GL subset's words about values it does not support, in Node without a
// WebGL context (the calls used here make none): many unknown hint targets, each asked three times,
// more of them than the subset keeps track of. complaints_test.sh reads what it printed.
#include "platform/webgl/gl_subset_calls.h"

int main() {
    constexpr unsigned firstUnknownTarget = 0x9000;
    for (int round = 0; round < 3; ++round)
        for (unsigned target = firstUnknownTarget; target < firstUnknownTarget + 100; ++target)
            quillox::webgl::hint(target, 0x1100);
    return 0;
}
