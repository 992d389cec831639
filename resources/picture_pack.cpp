// picture_pack.cpp - packing and unpacking the program's pictures (see picture_pack.h).
#include "resources/picture_pack.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#if QUILLOX_PICTURE_WEBP
#include <webp/decode.h>
#include <webp/encode.h>
#endif

namespace quillox {

namespace {

// Four bytes of tag, four single bytes and five 4-byte words: 4 + 4 + 20 = 28. packPicture writes
// exactly this much before the bitmap's own headers, and unpackPicture starts copying here.
constexpr std::size_t headerBytes = 28;
// Far above any picture of the show; keeps every size computation below in range.
constexpr std::uint32_t largestSide = 16384;

// Each byte is widened before its shift, so a top byte of 128 or more does not land in a signed
// int's sign bit. Reading byte by byte also works at unaligned offsets, as with the bitmap fields
// at 10, 18 and 22.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

// Once readHeader has accepted it, fileSize equals pixelOffset + rowBytes * rows, and the
// unpacking code relies on that without checking again.
struct PackHeader {
    PackCodec codec;
    std::uint32_t pixelSize, fileSize, pixelOffset, width, rows, rowBytes;
};

// The header of a pack, checked so that unpacking cannot read or write outside its buffers.
bool readHeader(const std::uint8_t* pack, std::size_t size, PackHeader* header) {
    if (pack == nullptr || size < headerBytes || std::memcmp(pack, "QPK1", 4) != 0) return false;
    // The enum has a fixed one-byte underlying type, so the cast may hold any value until the
    // codec test below rejects unknown ones.
    header->codec = static_cast<PackCodec>(pack[4]);
    header->pixelSize = pack[5];
    header->fileSize = readU32(pack + 8);
    header->pixelOffset = readU32(pack + 12);
    header->width = readU32(pack + 16);
    header->rows = readU32(pack + 20);
    header->rowBytes = readU32(pack + 24);
    if (header->codec != PackCodec::WebpLossless && header->codec != PackCodec::FilteredZlib) return false;
    if (header->pixelSize != 2 && header->pixelSize != 3) return false;
    if (header->codec == PackCodec::WebpLossless && header->pixelSize != 3) return false;
    if (header->width == 0 || header->rows == 0 || header->width > largestSide || header->rows > largestSide) return false;
    // Rows are padded to a multiple of 4: 5 pixels of 3 bytes give 15, plus 3 is 18, rounded down
    // to 16. The width was capped above, so the product cannot overflow.
    if (header->rowBytes != ((header->width * header->pixelSize + 3) & ~3u)) return false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(header->rowBytes) * header->rows;
    // The subtraction cannot wrap, since size was found to be at least headerBytes at the top.
    if (header->pixelOffset > size - headerBytes) return false;
    // Summed in 64 bits, because a pixelOffset near the 32-bit limit would otherwise wrap round
    // and could match a small fileSize.
    return static_cast<std::uint64_t>(header->pixelOffset) + pixels == header->fileSize;
}

// length goes in as the buffer's capacity and comes back as the bytes written, hence the resize. A
// failure gives an empty vector, which packPicture passes on as its own failure.
std::vector<std::uint8_t> zlibDeflate(const std::vector<std::uint8_t>& bytes) {
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) return {};
    out.resize(length);
    return out;
}

// Picks the neighbour nearest to left + up - upLeft: for 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and up wins. Ties go to left, then up; packing and unpacking share
// this order, so changing it would break existing packs.
int paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// PNG's five row filters over bytes `step` apart: what each byte is predicted from.
std::uint8_t predict(int filter, const std::uint8_t* row, const std::uint8_t* previous, std::size_t i, std::size_t step) {
    // Neighbours outside the picture count as zero. The step is a whole pixel, so a byte is
    // predicted from the same byte of the pixel before it.
    const int left = i >= step ? row[i - step] : 0;
    const int up = previous ? previous[i] : 0;
    const int upLeft = previous && i >= step ? previous[i - step] : 0;
    switch (filter) {
    case 1: return static_cast<std::uint8_t>(left);
    case 2: return static_cast<std::uint8_t>(up);
    // The sum is an int, so it does not wrap before the halving: 200 and 100 give 150.
    case 3: return static_cast<std::uint8_t>((left + up) / 2);
    case 4: return static_cast<std::uint8_t>(paeth(left, up, upLeft));
    default: return 0;
    }
}

bool unpackZlib(const PackHeader& header, const std::uint8_t* data, std::size_t size, std::uint8_t* pixels) {
    // Each row is a filter byte and the row's bytes: inflated into place one row at a time, so
    // the rows land where the file keeps them and no second buffer is needed.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    bool ok = true;
    const std::uint8_t* previous = nullptr;
    for (std::uint32_t y = 0; y < header.rows && ok; ++y) {
        std::uint8_t filter = 0;
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * header.rowBytes;
        stream.next_out = &filter;
        stream.avail_out = 1;
        int status = inflate(&stream, Z_SYNC_FLUSH);
        // A filter above 4 has to be refused here, because predict would quietly treat it as no
        // filter.
        ok = stream.avail_out == 0 && (status == Z_OK || status == Z_STREAM_END) && filter <= 4;
        if (!ok) break;
        stream.next_out = row;
        stream.avail_out = header.rowBytes;
        // One inflate call may stop before the row is full, so it repeats. Data that runs out ends
        // the loop with an error status, and a stream that ends early is accepted only if it
        // filled this row.
        while (ok && stream.avail_out > 0) {
            status = inflate(&stream, Z_SYNC_FLUSH);
            ok = status == Z_OK || (status == Z_STREAM_END && stream.avail_out == 0);
        }
        if (!ok) break;
        // Filter 0 leaves the row as inflated. The others work in place from left to right, since
        // predict needs the bytes to the left already restored.
        if (filter != 0)
            for (std::size_t i = 0; i < header.rowBytes; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + predict(filter, row, previous, i, header.pixelSize));
        // The next row is predicted from this one with green still subtracted, as packZlib did it.
        // That is why green is added back only after the last row is done.
        previous = row;
    }
    // 24-bit rows were stored with green taken from blue and red (see packZlib): add it back.
    if (ok && header.pixelSize == 3)
        for (std::uint32_t y = 0; y < header.rows; ++y) {
            std::uint8_t* pixel = pixels + static_cast<std::size_t>(y) * header.rowBytes;
            // Counts pixels rather than bytes, so the row's padding is left alone, just as in
            // packZlib.
            for (std::uint32_t x = 0; x < header.width; ++x, pixel += 3) {
                pixel[0] = static_cast<std::uint8_t>(pixel[0] + pixel[1]);
                pixel[2] = static_cast<std::uint8_t>(pixel[2] + pixel[1]);
            }
        }
    // The stream must end exactly with the last row.
    if (ok) {
        std::uint8_t extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        // A spare byte of room shows whether the stream holds more than the rows: it must end
        // without filling it. Running to the end also makes zlib compare its checksum.
        ok = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_out == 1;
    }
    // Reached on failure too: the loop above only clears ok and breaks, so zlib's state is
    // released on every path after inflateInit.
    inflateEnd(&stream);
    return ok;
}

std::vector<std::uint8_t> packZlib(const std::uint8_t* file, std::uint32_t width, std::uint32_t rows,
                                   std::size_t rowBytes, std::size_t step, const Deflate& deflate) {
    // 24-bit rows: green taken from blue and red first (WebP's "subtract green"), which leaves
    // photographs' colour channels far less alike and grey text all zeros but one channel.
    std::vector<std::uint8_t> decorrelated(file, file + rows * rowBytes);
    // 16-bit pixels skip this step, as their bytes do not each hold one colour channel.
    if (step == 3)
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* pixel = decorrelated.data() + y * rowBytes;
            for (std::uint32_t x = 0; x < width; ++x, pixel += 3) {
                // The difference wraps modulo 256 and the unpacking sum wraps back: blue 10 less
                // green 200 is stored as 66, and 66 + 200 gives 10 again. Green itself stays
                // unchanged, so it is there to add back.
                pixel[0] = static_cast<std::uint8_t>(pixel[0] - pixel[1]);
                pixel[2] = static_cast<std::uint8_t>(pixel[2] - pixel[1]);
            }
        }
    const std::uint8_t* pixels = decorrelated.data();
    // Per row, the filter whose output has the smallest sum of magnitudes, as PNG encoders guess.
    std::vector<std::uint8_t> filtered;
    filtered.reserve(rows * (rowBytes + 1));
    std::vector<std::uint8_t> candidate(rowBytes), best(rowBytes);
    const std::uint8_t* previous = nullptr;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = pixels + y * rowBytes;
        // A negative cost means no filter has been tried yet, so filter 0 is taken first and a
        // later one must be strictly cheaper to replace it.
        long bestCost = -1;
        int bestFilter = 0;
        for (int filter = 0; filter <= 4; ++filter) {
            long cost = 0;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                // Predicted from the unfiltered row and not from candidate, because the unpacker
                // has restored the neighbours by the time it needs them.
                candidate[i] = static_cast<std::uint8_t>(row[i] - predict(filter, row, previous, i, step));
                // Taken as signed, so a difference of 255 counts as -1 and costs 1, not 255.
                cost += std::abs(static_cast<int>(static_cast<std::int8_t>(candidate[i])));
            }
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestFilter = filter;
                // Swapping avoids a copy; the buffer handed back is overwritten in full by the
                // next filter.
                best.swap(candidate);
            }
        }
        filtered.push_back(static_cast<std::uint8_t>(bestFilter));
        filtered.insert(filtered.end(), best.begin(), best.end());
        previous = row;
    }
    // An empty deflate tests false and selects zlib. Whatever a given one returns must be in
    // zlib's format, since unpackZlib inflates it.
    return deflate ? deflate(filtered) : zlibDeflate(filtered);
}

} // namespace

bool packCanUseWebp() { return QUILLOX_PICTURE_WEBP != 0; }

// Judges the header alone, so a nonzero size does not promise that the compressed data will
// unpack.
std::size_t unpackedSize(const std::uint8_t* pack, std::size_t size) {
    PackHeader header{};
    if (!readHeader(pack, size, &header)) return 0;
    if (header.codec == PackCodec::WebpLossless && !packCanUseWebp()) return 0;
    return header.fileSize;
}

bool unpackPicture(const std::uint8_t* pack, std::size_t size, std::uint8_t* out) {
    PackHeader header{};
    if (!readHeader(pack, size, &header)) return false;
    // The bitmap's headers were stored uncompressed and are copied as they are; out must already
    // have room for the whole file.
    std::memcpy(out, pack + headerBytes, header.pixelOffset);
    const std::uint8_t* data = pack + headerBytes + header.pixelOffset;
    const std::size_t dataSize = size - headerBytes - header.pixelOffset;
    std::uint8_t* pixels = out + header.pixelOffset;
    if (header.codec == PackCodec::FilteredZlib) return unpackZlib(header, data, dataSize, pixels);
#if QUILLOX_PICTURE_WEBP
    // The padding after each row is not in the picture: zero, as the file has it.
    const std::size_t pixelBytes = static_cast<std::size_t>(header.rowBytes) * header.rows;
    std::memset(pixels, 0, pixelBytes);
    int width = 0, height = 0;
    // The picture's own dimensions must agree with the pack header, which set the size and row
    // length of the output.
    if (!WebPGetInfo(data, dataSize, &width, &height) || static_cast<std::uint32_t>(width) != header.width ||
        static_cast<std::uint32_t>(height) != header.rows)
        return false;
    return WebPDecodeBGRInto(data, dataSize, pixels, pixelBytes, static_cast<int>(header.rowBytes)) != nullptr;
#else
    return false;
#endif
}

std::vector<std::uint8_t> packPicture(const std::uint8_t* bmp, std::size_t size, PackCodec codec, const Deflate& deflate) {
    // An uncompressed bitmap with rows bottom first, exactly as the picture tool writes them.
    if (bmp == nullptr || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') return {};
    const std::uint32_t pixelOffset = readU32(bmp + 10);
    const std::int32_t width = static_cast<std::int32_t>(readU32(bmp + 18));
    const std::int32_t height = static_cast<std::int32_t>(readU32(bmp + 22));
    const std::uint32_t bits = static_cast<std::uint32_t>(bmp[28] | bmp[29] << 8);
    const std::uint32_t compression = readU32(bmp + 30);
    // A bitmap stored top row first has a negative height and is refused here.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > largestSide ||
        static_cast<std::uint32_t>(height) > largestSide || (bits != 16 && bits != 24) ||
        (compression != 0 && !(bits == 16 && compression == 3)))
        return {};
    const std::uint32_t step = bits / 8;
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * step + 3) & ~3u;
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint32_t>(height);
    // The rows must end exactly at the end of the file: a pack has no place for trailing bytes, so
    // they would be lost on unpacking. Testing the offset against size first keeps the subtraction
    // from wrapping.
    if (pixelOffset < 54 || pixelOffset > size || size - pixelOffset != pixelBytes) return {};
    const std::uint8_t* pixels = bmp + pixelOffset;

    std::vector<std::uint8_t> data;
    if (codec == PackCodec::FilteredZlib) {
        data = packZlib(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rowBytes, step,
                        deflate);
    } else {
#if QUILLOX_PICTURE_WEBP
        if (step != 3) return {};
        // Only the pixels go into the picture: padding that is not zero would be lost.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::uint32_t i = static_cast<std::uint32_t>(width) * 3; i < rowBytes; ++i)
                if (pixels[static_cast<std::size_t>(y) * rowBytes + i] != 0) return {};
        WebPConfig config;
        WebPPicture picture;
        if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 9) || !WebPPictureInit(&picture)) return {};
        config.exact = 1;
        // Makes the import keep RGB values; otherwise libwebp would convert the picture to YUV,
        // which loses detail.
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        const bool encoded = WebPPictureImportBGR(&picture, pixels, static_cast<int>(rowBytes)) &&
                             WebPEncode(&config, &picture);
        WebPPictureFree(&picture);
        // The encoded bytes belong to writer, so they are copied out before it is cleared.
        if (encoded) data.assign(writer.mem, writer.mem + writer.size);
        WebPMemoryWriterClear(&writer);
#else
        return {};
#endif
    }
    // Both codecs report failure as empty data, so this one test covers them.
    if (data.empty()) return {};
    // The field order from here on must match the offsets readHeader uses.
    std::vector<std::uint8_t> pack = {'Q', 'P', 'K', '1', static_cast<std::uint8_t>(codec),
                                      static_cast<std::uint8_t>(step), 0, 0};
    putU32(&pack, static_cast<std::uint32_t>(size));
    putU32(&pack, pixelOffset);
    putU32(&pack, static_cast<std::uint32_t>(width));
    putU32(&pack, static_cast<std::uint32_t>(height));
    putU32(&pack, rowBytes);
    pack.insert(pack.end(), bmp, bmp + pixelOffset);
    pack.insert(pack.end(), data.begin(), data.end());
    return pack;
}

} // namespace quillox
