// png_file_zlib.cpp - the PNG writer of the Windows build, on zlib alone.
//
// libpng is not packaged for MinGW, but a frame needs little of it: one IHDR, the rows (each
// behind a filter byte of 0, "none") deflated into IDAT chunks, one IEND, each chunk with its
// CRC-32. The pixels are the same as the Linux writer's; the compressed bytes may differ, which
// is why the frame tests compare decoded pixels, not files.
#include "file_writers/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillox {

namespace {

void appendBigEndian(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

// One chunk: length, type, data, and the CRC-32 of type and data.
void appendChunk(std::vector<std::uint8_t>* out, const char type[4], const std::uint8_t* data, std::size_t size) {
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    if (size > 0) out->insert(out->end(), data, data + size);
    const uLong crc = crc32(0L, out->data() + typeAt, static_cast<uInt>(size + 4));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// The image top row first, each row behind its filter byte, deflated as one zlib stream.
bool deflateRows(int width, int height, const std::uint8_t* rows, std::vector<std::uint8_t>* compressed) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> filtered;
    filtered.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = height - 1; y >= 0; --y) {
        filtered.push_back(0);
        const std::uint8_t* row = rows + stride * static_cast<std::size_t>(y);
        filtered.insert(filtered.end(), row, row + stride);
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    compressed->resize(size);
    if (compress2(compressed->data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 6) != Z_OK)
        return false;
    compressed->resize(size);
    return true;
}

} // namespace

bool writePngBottomUp(const std::string& path, int width, int height, const std::uint8_t* rows,
                      std::string* error) {
    std::vector<std::uint8_t> compressed;
    if (width <= 0 || height <= 0 || !deflateRows(width, height, rows, &compressed)) {
        *error = path + ": could not write the PNG file: the frame could not be compressed";
        return false;
    }
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> file(signature, signature + 8);
    std::vector<std::uint8_t> header;
    appendBigEndian(&header, static_cast<std::uint32_t>(width));
    appendBigEndian(&header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, adaptive filters, no interlace
    appendChunk(&file, "IHDR", header.data(), header.size());
    constexpr std::size_t chunkBytes = 1 << 16;
    for (std::size_t at = 0; at < compressed.size(); at += chunkBytes)
        appendChunk(&file, "IDAT", compressed.data() + at, std::min(chunkBytes, compressed.size() - at));
    appendChunk(&file, "IEND", nullptr, 0);

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // A full disk shows up in the write or in the final flush: keep the reason.
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    int reason = ok ? 0 : errno;
    if (std::fclose(out) != 0) {
        ok = false;
        if (reason == 0) reason = errno;
    }
    if (!ok)
        *error = path + ": could not write the PNG file" + (reason != 0 ? std::string(": ") + std::strerror(reason) : "");
    return ok;
}

} // namespace quillox
