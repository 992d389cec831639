// photo_finish.cpp - bloom, lens, colour, vignette, grain and date stamp (see photo_finish.h).
#include "tools/pictures/photo_finish.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillox::pictures {

namespace {

// Turns a drawn cairo image into a snapshot by copying its pixels into float planes, changing
// those one effect at a time and writing them back. developPhoto fixes the order: bloom,
// softening, grading and vignette share one set of planes, cairo draws the date stamp on the
// surface itself, and the planes are then read again so that grain lies over the stamp too. Floats
// let bloom push values above 1 until a later clamp. The box blur under bloom also serves the
// stamp's halo, blurMask and softFill. Planes are indexed y * width + x without padding, whereas
// surface rows follow the stride.
struct Planes {
    int width = 0, height = 0;
    std::vector<float> r, g, b;
};

// Reads each pixel as a 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
// 7, and drops the top byte. The flush brings pending cairo drawing into memory before it is read
// directly.
Planes readSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Planes p;
    p.width = cairo_image_surface_get_width(surface);
    p.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const auto count = static_cast<std::size_t>(p.width * p.height);
    p.r.resize(count);
    p.g.resize(count);
    p.b.resize(count);
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const auto i = static_cast<std::size_t>(y * p.width + x);
            p.r[i] = static_cast<float>((row[x] >> 16) & 0xFFu) / 255.0f;
            p.g[i] = static_cast<float>((row[x] >> 8) & 0xFFu) / 255.0f;
            p.b[i] = static_cast<float>(row[x] & 0xFFu) / 255.0f;
        }
    }
    return p;
}

void writeSurface(const Planes& p, cairo_surface_t* surface) {
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // The clamp comes before the scaling: bloom and grain can leave values outside 0 to 1, and 1.2
    // would otherwise become 306 and spill into the next channel's bits. 0.5 gives 127.5, which
    // rounds to 128.
    auto to8 = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const auto i = static_cast<std::size_t>(y * p.width + x);
            // The top byte is written as zero. RGB24 ignores it, but ARGB32 would take it as an
            // alpha of zero, so the surface has to be RGB24.
            row[x] = (to8(p.r[i]) << 16) | (to8(p.g[i]) << 8) | to8(p.b[i]);
        }
    }
    cairo_surface_mark_dirty(surface);
}

// One box-blur pass along rows and along columns, edges clamped.
void boxBlur(std::vector<float>& plane, int width, int height, int radius) {
    if (radius < 1) return;
    // Holds the old values of the current row or column, since results overwrite the plane while
    // later windows still need them. Sized for the longer side so that both directions can share
    // it.
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)));
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    auto blurLine = [&](float* start, int count, int step) {
        for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = start[static_cast<std::ptrdiff_t>(i) * step];
        auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += at(i);
        for (int i = 0; i < count; ++i) {
            start[static_cast<std::ptrdiff_t>(i) * step] = sum * norm;
            sum += at(i + radius + 1) - at(i - radius);
        }
    };
    for (int y = 0; y < height; ++y) blurLine(plane.data() + static_cast<std::ptrdiff_t>(y) * width, width, 1);
    for (int x = 0; x < width; ++x) blurLine(plane.data() + x, height, width);
}

void gaussianBlur(std::vector<float>& plane, int width, int height, double radius) {
    // Three box passes come close to a Gaussian. Radius 10 gives lround(5.88) = 6, a window of 13
    // samples and a total reach of 18 pixels. Because of the minimum of 1, even radius 0 blurs a
    // little.
    const int box = std::max(1, static_cast<int>(std::lround(radius / 1.7)));
    for (int pass = 0; pass < 3; ++pass) boxBlur(plane, width, height, box);
}

// [w, 1 - 2w, w] in both directions.
void soften(std::vector<float>& plane, int width, int height, float w) {
    std::vector<float> copy = plane;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            const float left = copy[static_cast<std::size_t>(y * width + std::max(0, x - 1))];
            const float right = copy[static_cast<std::size_t>(y * width + std::min(width - 1, x + 1))];
            plane[i] = copy[i] * (1 - 2 * w) + (left + right) * w;
        }
    // The vertical pass builds on the horizontal result, and needs its own copy so as not to read
    // pixels it has already changed.
    copy = plane;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            const float up = copy[static_cast<std::size_t>(std::max(0, y - 1) * width + x)];
            const float down = copy[static_cast<std::size_t>(std::min(height - 1, y + 1) * width + x)];
            plane[i] = copy[i] * (1 - 2 * w) + (up + down) * w;
        }
}

void bloom(Planes& p, const Film& film) {
    if (film.bloomStrength <= 0) return;
    std::vector<float>* planes[3] = {&p.r, &p.g, &p.b};
    const auto threshold = static_cast<float>(film.bloomThreshold);
    std::vector<float> bright[3];
    for (int c = 0; c < 3; ++c) {
        bright[c].resize(planes[c]->size());
        for (std::size_t i = 0; i < bright[c].size(); ++i) {
            const float lum = 0.3f * p.r[i] + 0.59f * p.g[i] + 0.11f * p.b[i];
            // Rises from 0 at the threshold to 1 at full white: with 0.82, a brightness of 0.91
            // gives 0.09 / 0.18 = 0.5. The threshold has to stay below 1, since 1 - threshold is
            // the divisor.
            const float over = std::max(0.0f, lum - threshold) / (1.0f - threshold);
            bright[c][i] = (*planes[c])[i] * over;
        }
        gaussianBlur(bright[c], p.width, p.height, film.bloomRadius);
    }
    // Added in a second round because the brightness above is taken from all three planes; adding
    // the red glow earlier would change what green and blue extract.
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < bright[c].size(); ++i)
            (*planes[c])[i] += bright[c][i] * static_cast<float>(film.bloomStrength);
}

float sCurve(float v, float contrast) {
    // Cuts off what bloom or the white balance pushed past 1. The curve maps 0.5 to itself, and
    // contrast 1 returns v unchanged. At contrast 1.08 a v of 1 gives 0.5 + 0.54 / 1.039, about
    // 1.02, so later steps must accept values slightly outside the range.
    v = std::clamp(v, 0.0f, 1.0f);
    const float centred = v - 0.5f;
    // Contrast steepens the middle while a smooth roll-off keeps the ends in range.
    const float steep = centred * contrast;
    return 0.5f + steep / (1.0f + std::fabs(steep) * (contrast - 1.0f) * 0.9f);
}

void grade(Planes& p, const Film& film) {
    const auto contrast = static_cast<float>(film.contrast), saturation = static_cast<float>(film.saturation);
    const auto black = static_cast<float>(film.blackLevel);
    const float wr = static_cast<float>(film.balance.r), wg = static_cast<float>(film.balance.g), wb = static_cast<float>(film.balance.b);
    for (std::size_t i = 0; i < p.r.size(); ++i) {
        float r = p.r[i] * wr, g = p.g[i] * wg, b = p.b[i] * wb;
        const float lum = 0.3f * r + 0.59f * g + 0.11f * b;
        r = lum + (r - lum) * saturation;
        g = lum + (g - lum) * saturation;
        b = lum + (b - lum) * saturation;
        p.r[i] = black + (1 - black) * sCurve(r, contrast);
        p.g[i] = black + (1 - black) * sCurve(g, contrast);
        p.b[i] = black + (1 - black) * sCurve(b, contrast);
    }
}

void vignette(Planes& p, double strength) {
    // The squared distance from centre to corner, so r2 runs from about 0 in the middle to almost
    // 1 in the corners at any picture size. At r2 = 0.5 and strength 0.45 the factor is 1 - 0.45 *
    // 0.406, about 0.82.
    const double cx = p.width / 2.0, cy = p.height / 2.0, corner = cx * cx + cy * cy;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double r2 = ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy)) / corner;
            const auto f = static_cast<float>(1 - strength * std::pow(r2, 1.3));
            const auto i = static_cast<std::size_t>(y * p.width + x);
            p.r[i] *= f;
            p.g[i] *= f;
            p.b[i] *= f;
        }
}

void grain(Planes& p, const Film& film) {
    if (film.grain <= 0) return;
    Random random(film.seed * 7919 + 17);
    const std::size_t count = p.r.size();
    std::vector<float> luma(count), chroma(count);
    for (std::size_t i = 0; i < count; ++i) {
        luma[i] = static_cast<float>(random.gaussian());
        chroma[i] = static_cast<float>(random.gaussian());
    }
    // Grain a little larger than a pixel, chroma blotches larger still, as a small sensor gives.
    soften(luma, p.width, p.height, 0.2f);
    boxBlur(chroma, p.width, p.height, 1);
    const auto amount = static_cast<float>(film.grain);
    for (std::size_t i = 0; i < count; ++i) {
        const float lum = 0.3f * p.r[i] + 0.59f * p.g[i] + 0.11f * p.b[i];
        // Strongest in the shadows and mid-tones, as sensor noise is; highlights stay clean.
        const float weight = amount * (1.25f - 0.9f * std::clamp(lum, 0.0f, 1.0f));
        const float n = luma[i] * weight, c = chroma[i] * weight * 0.9f;
        // Luma noise moves all channels alike; chroma raises red as much as it lowers blue, so it
        // shifts the colour between warm and cool.
        p.r[i] += n + c;
        p.g[i] += n;
        p.b[i] += n - c;
    }
}

// Seven-segment digits in the orange of a camera's date imprint.
void drawDateStamp(cairo_surface_t* surface, const char* text) {
    static const unsigned char segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const double h = std::round(height * 0.042), w = h * 0.52, t = h * 0.13, slant = h * 0.12;
    const double step = w + h * 0.22, space = h * 0.45;
    double total = 0;
    // Sums the same advances that the drawing loop makes, which places the text against the right
    // margin; change both together. The text '04 8 20 measures 0.25 + 5 * 0.74 + 2 * 0.45 = 4.85
    // times h.
    for (const char* c = text; *c; ++c) total += (*c == ' ') ? space : (*c == '\'' ? h * 0.25 : step);
    const double x0 = width - total - width * 0.05, y0 = height - height * 0.055 - h;

    cairo_surface_t* stamp = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(stamp);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    auto segment = [&](double ax, double ay, double bx, double by) {
        // Slanted like the real thing: x shifts with height.
        auto sx = [&](double x, double y) { return x + slant * (1 - (y - y0) / h); };
        cairo_set_line_width(cr, t);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, sx(ax, ay), ay);
        cairo_line_to(cr, sx(bx, by), by);
        cairo_stroke(cr);
    };
    double x = x0;
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') { x += space; continue; }
        if (*c == '\'') {
            segment(x + t, y0, x + t * 0.6, y0 + h * 0.22);
            x += h * 0.25;
            continue;
        }
        if (*c < '0' || *c > '9') { x += step; continue; }
        const unsigned bits = segments[*c - '0'];
        // Stroke centres lie half a thickness inside the digit's cell. Their ends are pulled in by
        // g, 0.35 t, and the round caps give 0.5 t back, so neighbouring strokes meet at the
        // corners.
        const double l = x + t / 2, r = x + w - t / 2, top = y0 + t / 2, mid = y0 + h / 2, bottom = y0 + h - t / 2;
        const double g = t * 0.35;
        if (bits & 0x01) segment(l + g, top, r - g, top);
        if (bits & 0x02) segment(r, top + g, r, mid - g);
        if (bits & 0x04) segment(r, mid + g, r, bottom - g);
        if (bits & 0x08) segment(l + g, bottom, r - g, bottom);
        if (bits & 0x10) segment(l, mid + g, l, bottom - g);
        if (bits & 0x20) segment(l, top + g, l, mid - g);
        if (bits & 0x40) segment(l + g, mid, r - g, mid);
        x += step;
    }
    cairo_destroy(cr);

    // A halo first (the imprint bleeds into the emulsion), then the digits.
    cairo_t* out = cairo_create(surface);
    cairo_surface_flush(stamp);
    Planes halo;
    halo.width = static_cast<int>(width);
    halo.height = static_cast<int>(height);
    halo.r.resize(static_cast<std::size_t>(halo.width * halo.height));
    const int stampStride = cairo_image_surface_get_stride(stamp);
    const unsigned char* stampData = cairo_image_surface_get_data(stamp);
    for (int yy = 0; yy < halo.height; ++yy)
        for (int xx = 0; xx < halo.width; ++xx)
            halo.r[static_cast<std::size_t>(yy * halo.width + xx)] = stampData[yy * stampStride + xx] / 255.0f;
    gaussianBlur(halo.r, halo.width, halo.height, h * 0.25);
    cairo_surface_t* haloMask = cairo_image_surface_create(CAIRO_FORMAT_A8, halo.width, halo.height);
    unsigned char* haloData = cairo_image_surface_get_data(haloMask);
    const int haloStride = cairo_image_surface_get_stride(haloMask);
    for (int yy = 0; yy < halo.height; ++yy)
        for (int xx = 0; xx < halo.width; ++xx)
            haloData[yy * haloStride + xx] = static_cast<unsigned char>(
                std::lround(std::clamp(halo.r[static_cast<std::size_t>(yy * halo.width + xx)], 0.0f, 1.0f) * 255.0f));
    cairo_surface_mark_dirty(haloMask);
    // ADD only brightens what lies beneath, as stray light does; the digits then go on with OVER
    // at 0.92, so a little of the picture shows through.
    cairo_set_operator(out, CAIRO_OPERATOR_ADD);
    cairo_set_source_rgba(out, 1.0, 0.35, 0.05, 0.55);
    cairo_mask_surface(out, haloMask, 0, 0);
    cairo_set_operator(out, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(out, 1.0, 0.62, 0.2, 0.92);
    cairo_mask_surface(out, stamp, 0, 0);
    cairo_destroy(out);
    cairo_surface_destroy(haloMask);
    cairo_surface_destroy(stamp);
}

} // namespace

void blurMask(cairo_surface_t* mask, double radius) {
    cairo_surface_flush(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    std::vector<float> plane(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) plane[static_cast<std::size_t>(y * w + x)] = data[y * stride + x] / 255.0f;
    gaussianBlur(plane, w, h, radius);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data[y * stride + x] = static_cast<unsigned char>(std::lround(std::clamp(plane[static_cast<std::size_t>(y * w + x)], 0.0f, 1.0f) * 255.0f));
    cairo_surface_mark_dirty(mask);
}

void softFill(cairo_t* cr, const std::function<void(cairo_t*)>& path, Colour colour, double alpha, double radius,
              cairo_operator_t op) {
    // The mask only needs to cover the shape and its blurred edge.
    cairo_save(cr);
    cairo_new_path(cr);
    path(cr);
    double x0, y0, x1, y1;
    // Cairo stores a built path in device space, so under the identity matrix the extents come out
    // in pixels of the target, whatever transform the caller had set.
    cairo_identity_matrix(cr);
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    cairo_new_path(cr);
    cairo_restore(cr);
    cairo_surface_t* target = cairo_get_target(cr);
    // Radius 10 gives 27 pixels, more than the 18 that the three box passes reach, so the blurred
    // edge is not cut off.
    const double margin = std::ceil(radius * 2.5) + 2;
    const int left = std::max(0, static_cast<int>(std::floor(x0 - margin)));
    const int top = std::max(0, static_cast<int>(std::floor(y0 - margin)));
    const int right = std::min(cairo_image_surface_get_width(target), static_cast<int>(std::ceil(x1 + margin)));
    const int bottom = std::min(cairo_image_surface_get_height(target), static_cast<int>(std::ceil(y1 + margin)));
    if (right <= left || bottom <= top) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
    cairo_t* m = cairo_create(mask);
    cairo_matrix_t transform;
    // Read after the restore, so this is the caller's transform again. Points pass through it
    // first and are then moved by -left, -top, which puts device pixel (left, top) on mask pixel
    // (0, 0).
    cairo_get_matrix(cr, &transform);
    cairo_translate(m, -left, -top);
    cairo_transform(m, &transform);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    // The second call of path; it has to draw the same shape as the first, or the mask would be
    // sized for another one.
    path(m);
    cairo_fill(m);
    cairo_destroy(m);
    blurMask(mask, radius);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, op);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
    cairo_mask_surface(cr, mask, left, top);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

void developPhoto(cairo_surface_t* surface, const Film& film) {
    Planes p = readSurface(surface);
    bloom(p, film);
    if (film.softness > 0) {
        const auto w = static_cast<float>(film.softness);
        soften(p.r, p.width, p.height, w);
        soften(p.g, p.width, p.height, w);
        soften(p.b, p.width, p.height, w);
    }
    grade(p, film);
    vignette(p, film.vignette);
    writeSurface(p, surface);
    // The stamp is drawn on the surface, not in the planes, so they are written before it and read
    // again after it. Without the second read the last write would erase the stamp.
    if (film.dateStamp) drawDateStamp(surface, film.dateStamp);
    p = readSurface(surface);
    grain(p, film);
    writeSurface(p, surface);
}

} // namespace quillox::pictures
