#include "platform/webgl/mipmap_chain.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace quillox::webgl {

namespace {

constexpr int largestSide = 1 << 15;

// ---- rescaling to powers of two ----------------------------------------------------------------

// One axis of the box filter: the output pixel covers source pixels lowIndex..highIndex, the first
// from lowFraction on and the last up to highFraction. The box advances by a whole and a fractional
// step kept apart, and the fraction only carries once it exceeds one: a fraction of exactly one
// stays, giving the last pixel full weight. That is the desktop's stepping, in float.
struct BoxAxis {
    int wholeStep = 0;
    float fractionStep = 0.0f;
    int lowIndex = 0;
    float lowFraction = 0.0f;
    int highIndex = 0;
    float highFraction = 0.0f;

    BoxAxis(int sourceSide, int targetSide) {
        const float step = static_cast<float>(sourceSide) / static_cast<float>(targetSide);
        wholeStep = static_cast<int>(std::floor(step));
        fractionStep = step - static_cast<float>(wholeStep);
        highIndex = wholeStep;
        highFraction = fractionStep;
    }

    void advance() {
        lowIndex = highIndex;
        lowFraction = highFraction;
        highIndex += wholeStep;
        highFraction += fractionStep;
        if (highFraction > 1.0f) {
            highFraction -= 1.0f;
            ++highIndex;
        }
    }
};

struct SourceReader {
    const MipmapSource& source;
    std::size_t size;

    // NOTE: the box's last column may sit one past the row's end with (nearly) zero weight; the
    // desktop then reads the next byte in memory (row padding or the next row), so we do too,
    // reading zero only past the end of the picture.
    float at(int column, int row, int component) const {
        const std::size_t offset = static_cast<std::size_t>(row) * source.rowBytes +
                                   static_cast<std::size_t>(column) * static_cast<std::size_t>(source.components) +
                                   static_cast<std::size_t>(component);
        return offset < size ? static_cast<float>(source.bytes[offset]) : 0.0f;
    }
};

// Sums one output pixel's box. The order of the float additions is the desktop's (first row,
// last row, the first and last columns of the rows between, then the inside), because a
// different order changes the truncated byte now and then.
void sumBox(const SourceReader& reader, const BoxAxis& x, const BoxAxis& y, int components, float* totals) {
    for (int k = 0; k < components; ++k) totals[k] = 0.0f;
    const bool spansRows = y.highIndex > y.lowIndex;
    const bool spansColumns = x.highIndex > x.lowIndex;
    if (spansRows && spansColumns) {
        const float rowWeights[2] = {1.0f - y.lowFraction, y.highFraction};
        const int rows[2] = {y.lowIndex, y.highIndex};
        for (int edge = 0; edge < 2; ++edge) {
            const float weight = rowWeights[edge];
            for (int k = 0; k < components; ++k)
                totals[k] += reader.at(x.lowIndex, rows[edge], k) * (weight * (1.0f - x.lowFraction));
            for (int column = x.lowIndex + 1; column < x.highIndex; ++column)
                for (int k = 0; k < components; ++k) totals[k] += reader.at(column, rows[edge], k) * weight;
            for (int k = 0; k < components; ++k)
                totals[k] += reader.at(x.highIndex, rows[edge], k) * (weight * x.highFraction);
        }
        for (int row = y.lowIndex + 1; row < y.highIndex; ++row)
            for (int k = 0; k < components; ++k)
                totals[k] += reader.at(x.lowIndex, row, k) * (1.0f - x.lowFraction) +
                             reader.at(x.highIndex, row, k) * x.highFraction;
    } else if (spansRows) {
        const float width = x.highFraction - x.lowFraction;
        for (int k = 0; k < components; ++k)
            totals[k] += reader.at(x.lowIndex, y.lowIndex, k) * ((1.0f - y.lowFraction) * width);
        for (int row = y.lowIndex + 1; row < y.highIndex; ++row)
            for (int k = 0; k < components; ++k) totals[k] += reader.at(x.lowIndex, row, k) * width;
        for (int k = 0; k < components; ++k)
            totals[k] += reader.at(x.lowIndex, y.highIndex, k) * (width * y.highFraction);
    } else if (spansColumns) {
        const float height = y.highFraction - y.lowFraction;
        for (int k = 0; k < components; ++k)
            totals[k] += reader.at(x.lowIndex, y.lowIndex, k) * ((1.0f - x.lowFraction) * height);
        for (int column = x.lowIndex + 1; column < x.highIndex; ++column)
            for (int k = 0; k < components; ++k) totals[k] += reader.at(column, y.lowIndex, k) * height;
        for (int k = 0; k < components; ++k)
            totals[k] += reader.at(x.highIndex, y.lowIndex, k) * (height * x.highFraction);
    } else {
        const float weight = (y.highFraction - y.lowFraction) * (x.highFraction - x.lowFraction);
        for (int k = 0; k < components; ++k) totals[k] += reader.at(x.lowIndex, y.lowIndex, k) * weight;
    }
    for (int row = y.lowIndex + 1; row < y.highIndex; ++row)
        for (int column = x.lowIndex + 1; column < x.highIndex; ++column)
            for (int k = 0; k < components; ++k) totals[k] += reader.at(column, row, k);
}

void scalePicture(const MipmapSource& source, int width, int height, std::uint8_t* out) {
    const SourceReader reader{source, source.rowBytes * static_cast<std::size_t>(source.height)};
    const float area = (static_cast<float>(source.width) / static_cast<float>(width)) *
                       (static_cast<float>(source.height) / static_cast<float>(height));
    BoxAxis y(source.height, height);
    for (int outRow = 0; outRow < height; ++outRow) {
        // Only the row index is kept inside the picture; the clamped value carries on as the
        // next box's start, as on the desktop.
        if (y.highIndex >= source.height) y.highIndex = source.height - 1;
        BoxAxis x(source.width, width);
        for (int outColumn = 0; outColumn < width; ++outColumn) {
            float totals[4];
            sumBox(reader, x, y, source.components, totals);
            for (int k = 0; k < source.components; ++k) *out++ = static_cast<std::uint8_t>(totals[k] / area);
            x.advance();
        }
        y.advance();
    }
}

// ---- halving -----------------------------------------------------------------------------------

// Averages 2x2 blocks rounding to nearest; a picture one pixel wide or high averages pairs,
// rounding down.
void halvePicture(const std::uint8_t* in, int width, int height, int components, std::uint8_t* out) {
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    if (width == 1 || height == 1) {
        const int count = (width == 1 ? height : width) / 2;
        for (int pair = 0; pair < count; ++pair)
            for (int k = 0; k < components; ++k) {
                const std::size_t first = static_cast<std::size_t>(2 * pair * components + k);
                *out++ = static_cast<std::uint8_t>((in[first] + in[first + static_cast<std::size_t>(components)]) / 2);
            }
        return;
    }
    for (int y = 0; y < height / 2; ++y) {
        const std::uint8_t* top = in + static_cast<std::size_t>(2 * y) * row;
        const std::uint8_t* bottom = top + row;
        for (int x = 0; x < width / 2; ++x)
            for (int k = 0; k < components; ++k) {
                const std::size_t left = static_cast<std::size_t>((2 * x) * components + k);
                const std::size_t right = left + static_cast<std::size_t>(components);
                *out++ = static_cast<std::uint8_t>((top[left] + top[right] + bottom[left] + bottom[right] + 2) / 4);
            }
    }
}

std::size_t pictureBytes(int width, int height, int components) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(components);
}

} // namespace

int mipmapBaseSide(int side) {
    // The leading two bits decide: 11 rounds up to the next power, 10 rounds down.
    int power = 1;
    for (unsigned rest = static_cast<unsigned>(side); rest > 1; rest >>= 1) {
        if (rest == 3) return power * 4;
        power *= 2;
    }
    return power;
}

bool buildMipmapChain(const MipmapSource& source, MipmapScratch* scratch, MipmapLevelSink sink, void* context) {
    if (source.bytes == nullptr || source.width <= 0 || source.height <= 0 || source.width > largestSide ||
        source.height > largestSide || source.components < 1 || source.components > 4 ||
        source.rowBytes < static_cast<std::size_t>(source.width * source.components))
        return false;
    int width = mipmapBaseSide(source.width);
    int height = mipmapBaseSide(source.height);
    std::vector<std::uint8_t>& current = scratch->current;
    std::vector<std::uint8_t>& next = scratch->next;
    current.resize(pictureBytes(width, height, source.components));
    if (width == source.width && height == source.height) {
        const std::size_t row = static_cast<std::size_t>(width * source.components);
        for (int y = 0; y < height; ++y)
            std::memcpy(current.data() + static_cast<std::size_t>(y) * row,
                        source.bytes + static_cast<std::size_t>(y) * source.rowBytes, row);
    } else {
        scalePicture(source, width, height, current.data());
    }
    for (int level = 0;; ++level) {
        sink(context, level, width, height, current.data());
        if (width == 1 && height == 1) return true;
        const int nextWidth = width > 1 ? width / 2 : 1;
        const int nextHeight = height > 1 ? height / 2 : 1;
        next.resize(pictureBytes(nextWidth, nextHeight, source.components));
        halvePicture(current.data(), width, height, source.components, next.data());
        current.swap(next);
        width = nextWidth;
        height = nextHeight;
    }
}

// ---- kept chains ---------------------------------------------------------------------------------

struct KeptMipmapChain {
    struct Level {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
    };
    const std::uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    std::size_t rowBytes = 0;
    std::uint64_t digest = 0;
    bool awaited = false;   // the pixels are not there yet
    std::vector<Level> levels;
};

namespace {

using KeptChain = KeptMipmapChain;
using KeptLevel = KeptMipmapChain::Level;
std::vector<std::unique_ptr<KeptChain>> keptChains;

// FNV-1a over the pixels of each row (not the padding), eight bytes a step, each step's product
// folded downwards: tells a source changed in place from the one that was kept. Each step is a
// bijection of the digest, so a source that differs in one step's bytes always differs in digest.
// NOTE: the fold is what lets two changed steps not cancel: a product carries only upwards, so
// without it a change in a step's top byte reaches only the digest's top byte, and a second such
// change undoes the first for one value in 255. NOTE: eight bytes a step, not one: the page checks
// every picture at every show's start, and byte by byte that was a noticeable moment.
std::uint64_t sourceDigest(const MipmapSource& source) {
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t digest = 14695981039346656037ull;
    const auto row = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.components);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* in = source.bytes + static_cast<std::size_t>(y) * source.rowBytes;
        std::size_t i = 0;
        for (; i + 8 <= row; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, in + i, sizeof word);
            digest = (digest ^ word) * prime;
            digest ^= digest >> 32;
        }
        for (; i < row; ++i) digest = (digest ^ in[i]) * prime;
    }
    return digest;
}

KeptChain* findKept(const MipmapSource& source) {
    for (const auto& chain : keptChains) {
        if (chain->bytes == source.bytes && chain->width == source.width && chain->height == source.height &&
            chain->components == source.components && chain->rowBytes == source.rowBytes)
            return chain.get();
    }
    return nullptr;
}

void keepLevel(void* context, int, int width, int height, const std::uint8_t* pixels) {
    auto& chain = *static_cast<KeptChain*>(context);
    KeptLevel level;
    level.width = width;
    level.height = height;
    level.pixels.assign(pixels, pixels + pictureBytes(width, height, chain.components));
    chain.levels.push_back(std::move(level));
}

// A chain for the source with no levels: either awaited or given up. NOTE: an existing chain is
// changed in place, never replaced: handles to it may be waiting to be sent (textures.cpp).
KeptChain* placeWithoutLevels(const MipmapSource& source, bool awaited) {
    KeptChain* chain = findKept(source);
    if (chain == nullptr) {
        keptChains.push_back(std::make_unique<KeptChain>());
        chain = keptChains.back().get();
        chain->bytes = source.bytes;
        chain->width = source.width;
        chain->height = source.height;
        chain->components = source.components;
        chain->rowBytes = source.rowBytes;
    }
    chain->digest = 0;
    chain->awaited = awaited;
    chain->levels.clear();
    return chain;
}

} // namespace

bool keepMipmapChain(const MipmapSource& source, MipmapScratch* scratch) {
    if (source.bytes == nullptr) return false;
    const std::uint64_t digest = sourceDigest(source);
    KeptChain* chain = findKept(source);
    if (chain != nullptr && !chain->awaited && !chain->levels.empty() && chain->digest == digest) return true;
    auto made = std::make_unique<KeptChain>();
    made->bytes = source.bytes;
    made->width = source.width;
    made->height = source.height;
    made->components = source.components;
    made->rowBytes = source.rowBytes;
    made->digest = digest;
    if (!buildMipmapChain(source, scratch, keepLevel, made.get())) return false;
    if (chain != nullptr) *chain = std::move(*made);
    else keptChains.push_back(std::move(made));
    return true;
}

const KeptMipmapChain* findKeptMipmapChain(const MipmapSource& source) {
    const KeptChain* chain = source.bytes != nullptr ? findKept(source) : nullptr;
    if (chain == nullptr) return nullptr;
    // Awaited or given up: its pixels are not the ones to check yet, or ever.
    if (chain->awaited || chain->levels.empty()) return chain;
    return chain->digest == sourceDigest(source) ? chain : nullptr;
}

bool awaitMipmapChain(const MipmapSource& source) {
    if (source.bytes == nullptr || source.width <= 0 || source.height <= 0) return false;
    placeWithoutLevels(source, true);
    return true;
}

void giveUpMipmapChain(const MipmapSource& source) {
    KeptChain* chain = source.bytes != nullptr ? findKept(source) : nullptr;
    if (chain != nullptr && chain->awaited) placeWithoutLevels(source, false);
}

bool keptMipmapChainAwaited(const KeptMipmapChain& chain) { return chain.awaited; }

bool keptMipmapChainHasLevels(const KeptMipmapChain& chain) { return !chain.levels.empty(); }

void sendKeptMipmapChain(const KeptMipmapChain& chain, MipmapLevelSink sink, void* context) {
    for (std::size_t level = 0; level < chain.levels.size(); ++level) {
        const KeptLevel& kept = chain.levels[level];
        sink(context, static_cast<int>(level), kept.width, kept.height, kept.pixels.data());
    }
}

std::size_t keptMipmapChainBytes(const KeptMipmapChain& chain) {
    std::size_t bytes = 0;
    for (const KeptLevel& level : chain.levels) bytes += level.pixels.size();
    return bytes;
}

bool buildKeptMipmapChain(const MipmapSource& source, MipmapScratch* scratch, MipmapLevelSink sink, void* context) {
    const KeptMipmapChain* chain = findKeptMipmapChain(source);
    if (chain == nullptr || chain->levels.empty()) return buildMipmapChain(source, scratch, sink, context);
    sendKeptMipmapChain(*chain, sink, context);
    return true;
}

void forgetKeptMipmapChains() { keptChains.clear(); }

} // namespace quillox::webgl
