/*
 * Asks isatty whether standard error goes to a terminal.
 */
#include <unistd.h>

#include "platform/platform.h"

namespace quillox {

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace quillox
