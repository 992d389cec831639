// embedded_bitmaps.cpp - id lookup in the table the resource library generates.
#include "platform/embedded_bitmaps.h"

#include "resources/embedded_table.h"

namespace quillox {

bool findEmbeddedBitmap(unsigned id, const std::uint8_t** bytes, std::size_t* size) {
    // Twenty entries, searched a handful of times while loading: a scan is all it needs.
    for (std::size_t i = 0; i < embeddedBitmapCount; ++i) {
        const EmbeddedBitmapEntry& entry = embeddedBitmapTable[i];
        if (entry.id != id) continue;
        *bytes = entry.bytes;
        *size = static_cast<std::size_t>(*entry.size);
        return true;
    }
    return false;
}

} // namespace quillox
