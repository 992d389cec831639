// quillox-picture-pack: the pictures' bitmap files packed for the program to carry.
//
//   picture_pack OUTDIR FILE.bmp...
//
// For each FILE.bmp writes OUTDIR/FILE.qpk, the smaller of its WebP and zlib packs (what the
// Linux program carries), and OUTDIR/FILE.zlib.qpk, the zlib pack (what the Windows program
// carries, having no libwebp). Every pack is unpacked again and compared with the file before it
// is written: a pack that does not give back the very bytes fails the build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <zopfli/zopfli.h>

#include <cstdlib>

#include "resources/picture_pack.h"

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Zopfli's deflate: a tenth smaller than zlib's strongest on these rows, in the zlib format the
// program's zlib reads. Slow (seconds a photograph), which is why only the build runs it.
std::vector<std::uint8_t> zopfliDeflate(const std::vector<std::uint8_t>& bytes) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = 5;
    unsigned char* out = nullptr;
    std::size_t outSize = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, bytes.data(), bytes.size(), &out, &outSize);
    std::vector<std::uint8_t> result(out, out + outSize);
    std::free(out);
    return result;
}

bool givesBack(const std::vector<std::uint8_t>& pack, const std::vector<std::uint8_t>& file) {
    const std::size_t size = quillox::unpackedSize(pack.data(), pack.size());
    if (size != file.size()) return false;
    std::vector<std::uint8_t> out(size);
    return quillox::unpackPicture(pack.data(), pack.size(), out.data()) && out == file;
}

std::string stem(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

// One picture; a message on failure, empty on success.
std::string packOne(const std::string& outDir, const std::string& path) {
    const std::vector<std::uint8_t> file = readFile(path);
    if (file.empty()) return path + ": cannot read it";
    const std::vector<std::uint8_t> zlib = quillox::packPicture(file.data(), file.size(), quillox::PackCodec::FilteredZlib, zopfliDeflate);
    if (zlib.empty() || !givesBack(zlib, file)) return path + ": the zlib pack does not give the file back";
    std::vector<std::uint8_t> best = zlib;
    if (quillox::packCanUseWebp()) {
        // 16-bit pictures have no WebP pack; a 24-bit one always has.
        const std::vector<std::uint8_t> webp =
            quillox::packPicture(file.data(), file.size(), quillox::PackCodec::WebpLossless);
        if (!webp.empty() && !givesBack(webp, file)) return path + ": the WebP pack does not give the file back";
        if (!webp.empty() && webp.size() < best.size()) best = webp;
    }
    const std::string base = outDir + "/" + stem(path);
    if (!writeFile(base + ".qpk", best) || !writeFile(base + ".zlib.qpk", zlib)) return base + ": cannot write the packs";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picture_pack OUTDIR FILE.bmp...\n");
        return 2;
    }
    const std::string outDir = argv[1];
    std::vector<std::string> messages(static_cast<std::size_t>(argc - 2));
    // WebP's strongest lossless search takes seconds a photograph: one thread a picture.
    std::vector<std::thread> threads;
    for (int i = 2; i < argc; ++i)
        threads.emplace_back([&, i] { messages[static_cast<std::size_t>(i - 2)] = packOne(outDir, argv[i]); });
    for (std::thread& thread : threads) thread.join();
    int status = 0;
    for (const std::string& message : messages)
        if (!message.empty()) {
            std::fprintf(stderr, "picture_pack: %s\n", message.c_str());
            status = 1;
        }
    return status;
}
