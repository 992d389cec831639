#include "scenes/gentle_show.h"

namespace quillox {

bool gentleShow = false;

} // namespace quillox
