// win32_internal.h - what the Windows files of the platform layer share among themselves.
// Nothing outside platform/win32/ includes this.
#pragma once

#include <string>

namespace quillox {

// The system's sentence for a GetLastError() code, without its trailing full stop.
std::string systemMessage(unsigned long code);

// Processor seconds used by the child processes that have ended (child_process_win32.cpp).
double childProcessorSeconds();

} // namespace quillox
