// model_reader.cpp - the 3DS chunk walk. See model_reader.h for the contract.
//
// The file is read by seeking through the chunk tree, never loaded whole: bulk data (positions,
// mapping coordinates) is read straight into its final array, faces and face numbers through a
// small stack buffer. Every array is allocated once at the size its chunk justifies.
#include "assets/model_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "platform/data_files.h"

#include "assets/chunk_ids.h"

namespace quillox {

namespace {

constexpr std::uint64_t chunkHeaderSize = 6;

// ---- little-endian decoding --------------------------------------------------------------------

std::uint16_t decodeU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t decodeU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float decodeFloat(const unsigned char* p) {
    const std::uint32_t bits = decodeU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A float colour component becomes a byte as the original tools did it: times 255, truncated
// toward zero, low 8 bits kept, so values outside 0..1 wrap. Done in double with fmod so that
// no value (huge, NaN) reaches an out-of-range integer conversion.
std::uint8_t colourByte(float component) {
    const double scaled = std::trunc(static_cast<double>(component) * 255.0);
    if (!std::isfinite(scaled)) return 0;
    double low = std::fmod(scaled, 256.0);
    if (low < 0) low += 256.0;
    return static_cast<std::uint8_t>(low);
}

// ---- the byte source ---------------------------------------------------------------------------

class Source {
public:
    explicit Source(std::FILE* file) : file_(file) {}

    bool open() {
        if (std::fseek(file_, 0, SEEK_END) != 0) return false;
        const long end = std::ftell(file_);
        if (end < 0) return false;
        size_ = static_cast<std::uint64_t>(end);
        position_ = size_;
        return true;
    }

    std::uint64_t size() const { return size_; }
    bool failed() const { return failed_; }
    // The system's error when a read failed for another reason than the file's end; 0 otherwise.
    int readError() const { return readError_; }

    // Reads exactly n bytes at pos. On a short read (the file changed or an I/O error) the rest of
    // dst is zeroed and the source marks itself failed: every walk stops at its next step.
    bool readAt(std::uint64_t pos, void* dst, std::size_t n) {
        if (failed_) {
            std::memset(dst, 0, n);
            return false;
        }
        if (pos != position_ && std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) {
            failed_ = true;
            std::memset(dst, 0, n);
            return false;
        }
        errno = 0;
        const std::size_t got = std::fread(dst, 1, n, file_);
        position_ = pos + got;
        if (got != n) {
            failed_ = true;
            if (std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
            std::memset(static_cast<unsigned char*>(dst) + got, 0, n - got);
            return false;
        }
        return true;
    }

private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;
    int readError_ = 0;
};

struct Chunk {
    std::uint16_t id = 0;
    std::uint64_t start = 0;   // offset of the header
    std::uint64_t data = 0;    // offset of the payload
    std::uint64_t end = 0;     // one past the last byte, clamped to the parent
};

// Whether a walk reports broken chunk headers. Chunks walked more than once (count, then fill)
// report only on their first walk, so each problem is counted once.
enum class Structure { Report, Quiet };

// What has been read into one object so far: a second list of the same kind is dropped, so
// every array is allocated once.
struct ObjectProgress {
    bool vertices = false;
    bool mapping = false;
    bool faces = false;
    Chunk mappingChunk;   // where the mapping list was, for the report
};

// ---- the reader --------------------------------------------------------------------------------

class Reader {
public:
    Reader(Source& source, ModelTables& tables, ReadReport& report)
        : in_(source), tables_(tables), report_(report) {}

    void readFile() {
        unsigned char header[chunkHeaderSize];
        if (!in_.readAt(0, header, chunkHeaderSize)) {
            // A directory, say, opens but cannot be read: that is not a short model file.
            if (in_.readError() != 0) {
                report_.status = ReadStatus::CannotOpen;
                report_.problemCount = 1;
                std::snprintf(report_.problem, sizeof report_.problem, "%s", std::strerror(in_.readError()));
                return;
            }
            notModel("the file is too short to hold a 3DS chunk");
            return;
        }
        Chunk main;
        main.id = decodeU16(header);
        const std::uint32_t length = decodeU32(header + 2);
        if (length < chunkHeaderSize) {
            notModel("the first chunk's length is below 6: not a 3DS file");
            return;
        }
        main.data = chunkHeaderSize;
        main.end = length;
        if (main.end > in_.size()) {
            problem(main.id, 0, "the chunk runs %llu bytes past the end of the file; the rest is missing",
                    static_cast<unsigned long long>(main.end - in_.size()));
            main.end = in_.size();
        }
        bool modelRead = false;
        walk(main, main.data, Structure::Report, [&](const Chunk& c) {
            if (c.id != chunk::modelData) return;
            if (modelRead) {
                problem(c.id, c.start, "a second model data chunk is ignored");
                return;
            }
            modelRead = true;
            readModelData(c);
        });
        if (!modelRead) notModel("the file holds no model data chunk (0x3D3D)");
        if (in_.failed())
            problem(main.id, 0, "a read failed: %s",
                    in_.readError() != 0 ? std::strerror(in_.readError()) : "the file ended early");
        finishObjects();
    }

private:
    // ---- reporting -----------------------------------------------------------------------------

    void problem(std::uint16_t id, std::uint64_t offset, const char* format, ...)
        __attribute__((format(printf, 4, 5))) {
        if (report_.problemCount++ > 0) return;
        report_.chunkId = id;
        report_.offset = offset;
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(report_.problem, sizeof report_.problem, format, args);
        va_end(args);
        if (report_.status == ReadStatus::Read) report_.status = ReadStatus::Damaged;
    }

    void notModel(const char* why) {
        const bool first = report_.problemCount == 0;
        problem(0, 0, "%s", why);
        report_.status = ReadStatus::NotModel;
        if (!first) {
            // The missing model data is what the user needs to hear about first.
            std::snprintf(report_.problem, sizeof report_.problem, "%s", why);
            report_.chunkId = 0;
            report_.offset = 0;
        }
    }

    // ---- the chunk walk ------------------------------------------------------------------------

    // Calls handle(child) for every sub-chunk of parent from position `from` to the parent's end.
    // A child's end is clamped to its parent's; a length below 6 ends the walk (it could not
    // advance), so every step moves at least 6 bytes forward and the walk always ends.
    template <class Handler>
    void walk(const Chunk& parent, std::uint64_t from, Structure structure, Handler&& handle) {
        const bool report = structure == Structure::Report;
        std::uint64_t pos = from;
        while (pos < parent.end && !in_.failed()) {
            if (parent.end - pos < chunkHeaderSize) {
                if (report)
                    problem(parent.id, parent.start, "%llu stray bytes at the end of the chunk are ignored",
                            static_cast<unsigned long long>(parent.end - pos));
                return;
            }
            unsigned char header[chunkHeaderSize];
            if (!in_.readAt(pos, header, chunkHeaderSize)) return;
            Chunk child;
            child.id = decodeU16(header);
            const std::uint32_t length = decodeU32(header + 2);
            child.start = pos;
            child.data = pos + chunkHeaderSize;
            if (length < chunkHeaderSize) {
                if (report)
                    problem(child.id, pos, "chunk length %u is below 6; the rest of its parent 0x%04X is dropped",
                            static_cast<unsigned>(length), static_cast<unsigned>(parent.id));
                return;
            }
            child.end = pos + length;
            if (child.end > parent.end) {
                if (report)
                    problem(child.id, pos, "the chunk runs %llu bytes past its parent 0x%04X; it is cut there",
                            static_cast<unsigned long long>(child.end - parent.end),
                            static_cast<unsigned>(parent.id));
                child.end = parent.end;
            }
            handle(static_cast<const Chunk&>(child));
            pos = child.end;
        }
    }

    // How many whole records of `size` bytes fit between pos and the chunk's end.
    static std::uint64_t recordsFitting(const Chunk& c, std::uint64_t pos, std::uint64_t size) {
        return pos < c.end ? (c.end - pos) / size : 0;
    }

    // Reads a 16-bit count at pos; false (and a problem) when the chunk is too short for it.
    bool readCount(const Chunk& c, std::uint64_t pos, std::uint16_t& count) {
        unsigned char bytes[2];
        if (recordsFitting(c, pos, 2) < 1) {
            problem(c.id, c.start, "the chunk is too short to hold its count");
            return false;
        }
        if (!in_.readAt(pos, bytes, 2)) return false;
        count = decodeU16(bytes);
        return true;
    }

    // Clamps a count read from the file to the records its chunk really holds.
    std::size_t clampCount(const Chunk& c, std::uint64_t pos, std::uint16_t count, std::uint64_t recordSize,
                           const char* what) {
        const std::uint64_t fits = recordsFitting(c, pos, recordSize);
        if (count <= fits) return count;
        problem(c.id, c.start, "%s count %u but the chunk holds only %llu; the rest is dropped", what,
                static_cast<unsigned>(count), static_cast<unsigned long long>(fits));
        return static_cast<std::size_t>(fits);
    }

    // A zero-terminated string of at most 80 bytes at pos, kept in name. Returns the position
    // after it: after the terminator, after 80 bytes when there is none within them (the first
    // 79 are kept), or the chunk's end when the chunk ends first (a damaged string).
    std::uint64_t readString(const Chunk& c, std::uint64_t pos, char (&name)[modelNameSize]) {
        char bytes[modelNameSize];
        const std::uint64_t room = pos < c.end ? c.end - pos : 0;
        const std::size_t take = room < modelNameSize ? static_cast<std::size_t>(room) : modelNameSize;
        in_.readAt(pos, bytes, take);
        const void* zero = std::memchr(bytes, 0, take);
        if (zero != nullptr) {
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
            std::memcpy(name, bytes, length + 1);
            return pos + length + 1;
        }
        const std::size_t kept = take < modelNameSize ? take : modelNameSize - 1;
        std::memcpy(name, bytes, kept);
        name[kept] = '\0';
        if (take < modelNameSize) problem(c.id, c.start, "the name is not terminated within its chunk");
        return pos + take;
    }

    // ---- model data, materials -----------------------------------------------------------------

    void readModelData(const Chunk& model) {
        std::size_t materialCount = 0;
        std::size_t objectCount = 0;
        walk(model, model.data, Structure::Report, [&](const Chunk& c) {
            if (c.id == chunk::material) ++materialCount;
            if (c.id == chunk::object) ++objectCount;
        });
        // Materials first, whatever the file order, so face groups find materials that come later.
        if (materialCount > 0) {
            tables_.materials.resize(materialCount);
            std::size_t k = 0;
            walk(model, model.data, Structure::Quiet, [&](const Chunk& c) {
                if (c.id == chunk::material && k < materialCount) readMaterial(c, tables_.materials[k++]);
            });
        }
        if (objectCount > 0) {
            tables_.objects.resize(objectCount);
            std::size_t k = 0;
            walk(model, model.data, Structure::Quiet, [&](const Chunk& c) {
                if (c.id == chunk::object && k < objectCount) readObject(c, tables_.objects[k++]);
            });
        }
    }

    void readMaterial(const Chunk& chunk, Material& material) {
        walk(chunk, chunk.data, Structure::Report, [&](const Chunk& c) {
            switch (c.id) {
            case chunk::materialName: readString(c, c.data, material.name); break;
            case chunk::diffuse:
                walk(c, c.data, Structure::Report, [&](const Chunk& colour) { readColour(colour, material); });
                break;
            case chunk::textureMap:
            case chunk::specular:   // searched like a texture map, on purpose
                walk(c, c.data, Structure::Report, [&](const Chunk& map) {
                    if (map.id == chunk::mapFileName) material.namesMap = true;
                });
                break;
            default: break;
            }
        });
    }

    // Every colour chunk overwrites the colour: the last one in the file wins.
    void readColour(const Chunk& c, Material& material) {
        const bool floats = c.id == chunk::colourFloat || c.id == chunk::colourFloatLinear;
        const bool bytes = c.id == chunk::colourBytes || c.id == chunk::colourBytesLinear;
        if (!floats && !bytes) return;
        const std::uint64_t size = floats ? 12 : 3;
        if (recordsFitting(c, c.data, size) < 1) {
            problem(c.id, c.start, "the colour chunk is too short; the colour is ignored");
            return;
        }
        unsigned char raw[12];
        if (!in_.readAt(c.data, raw, static_cast<std::size_t>(size))) return;
        for (int i = 0; i < 3; ++i)
            material.colour[i] = floats ? colourByte(decodeFloat(raw + 4 * i)) : raw[i];
    }

    // ---- objects and meshes --------------------------------------------------------------------

    void readObject(const Chunk& chunk, MeshObject& object) {
        const std::uint64_t afterName = readString(chunk, chunk.data, object.name);
        ObjectProgress progress;
        walk(chunk, afterName, Structure::Report, [&](const Chunk& c) {
            if (c.id == chunk::mesh) readMesh(c, object, progress);
        });
    }

    void readMesh(const Chunk& mesh, MeshObject& object, ObjectProgress& progress) {
        // Faces need the positions for their normals, so vertices come first whatever the order.
        walk(mesh, mesh.data, Structure::Report, [&](const Chunk& c) {
            if (c.id == chunk::vertices) readVertices(c, object, progress);
            if (c.id == chunk::mapping && readMapping(c, object, progress)) progress.mappingChunk = c;
        });
        completeShortMapping(progress.mappingChunk, object);
        walk(mesh, mesh.data, Structure::Quiet, [&](const Chunk& c) {
            if (c.id == chunk::faces) readFaces(c, object, progress);
        });
    }

    bool firstOfItsKind(const Chunk& c, bool& alreadyRead, const char* what) {
        if (!alreadyRead) {
            alreadyRead = true;
            return true;
        }
        problem(c.id, c.start, "a second %s in one object is ignored", what);
        return false;
    }

    void readVertices(const Chunk& c, MeshObject& object, ObjectProgress& progress) {
        if (!firstOfItsKind(c, progress.vertices, "vertex list")) return;
        std::uint16_t declared = 0;
        if (!readCount(c, c.data, declared)) return;
        const std::size_t n = clampCount(c, c.data + 2, declared, 12, "vertex");
        object.positions.resize(n);
        object.normals.resize(n);
        // The file's floats land in the array itself and are turned in place: no second buffer.
        auto* raw = reinterpret_cast<unsigned char*>(object.positions.data());
        in_.readAt(c.data + 2, raw, n * 12);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* p = raw + 12 * i;
            const float x = decodeFloat(p);
            const float y = decodeFloat(p + 4);
            const float z = decodeFloat(p + 8);
            // File z is up; file y, negated, points toward the viewer. Handedness is kept.
            object.positions[i] = Vec3{x, z, -y};
        }
    }

    bool readMapping(const Chunk& c, MeshObject& object, ObjectProgress& progress) {
        if (!firstOfItsKind(c, progress.mapping, "mapping list")) return false;
        std::uint16_t declared = 0;
        if (!readCount(c, c.data, declared)) return false;
        const std::size_t n = clampCount(c, c.data + 2, declared, 8, "mapping");
        object.hasMapping = true;
        object.mapping.resize(n);
        auto* raw = reinterpret_cast<unsigned char*>(object.mapping.data());
        in_.readAt(c.data + 2, raw, n * 8);
        for (std::size_t i = 0; i < n; ++i)
            object.mapping[i] = MapCoord{decodeFloat(raw + 8 * i), decodeFloat(raw + 8 * i + 4)};
        return true;
    }

    // A mapping list shorter than the vertex list would let the draw read past its end. The
    // missing entries are made as for an object without mapping, from the positions' (x, y).
    // An empty list is not damage: the after-file pass gives it coordinates as the format says.
    void completeShortMapping(const Chunk& mappingChunk, MeshObject& object) {
        const std::size_t have = object.mapping.size();
        const std::size_t need = object.positions.size();
        if (have == 0 || have >= need) return;
        problem(mappingChunk.id, mappingChunk.start,
                "%zu mapping coordinates for %zu vertices; the missing ones are made from the positions", have,
                need);
        std::vector<MapCoord> full(need);
        for (std::size_t i = 0; i < need; ++i)
            full[i] = i < have ? object.mapping[i] : MapCoord{object.positions[i].x, object.positions[i].y};
        object.mapping.swap(full);
    }

    void readFaces(const Chunk& c, MeshObject& object, ObjectProgress& progress) {
        if (!firstOfItsKind(c, progress.faces, "face list")) return;
        std::uint16_t declared = 0;
        if (!readCount(c, c.data, declared)) return;
        const std::size_t n = clampCount(c, c.data + 2, declared, 8, "face");
        object.faces.resize(3 * n);

        const std::size_t vertexCount = object.positions.size();
        std::size_t badFaces = 0;
        constexpr std::size_t faceBlock = 512;
        unsigned char block[faceBlock * 8];
        for (std::size_t first = 0; first < n; first += faceBlock) {
            const std::size_t count = n - first < faceBlock ? n - first : faceBlock;
            if (!in_.readAt(c.data + 2 + 8 * first, block, 8 * count)) break;
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t* face = &object.faces[3 * (first + i)];
                face[0] = decodeU16(block + 8 * i);
                face[1] = decodeU16(block + 8 * i + 2);
                face[2] = decodeU16(block + 8 * i + 4);
                // block + 8 * i + 6 holds the face flags (edge visibility), not used.
                if (face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount) ++badFaces;
                else addFaceNormal(object, face);
            }
        }
        if (badFaces > 0)
            problem(c.id, c.start, "%zu faces name a vertex at or beyond the vertex count %zu; they are not drawn",
                    badFaces, vertexCount);

        // The face groups follow the face records; when the count was cut short there is no room
        // left for them.
        const std::uint64_t groupsStart = n == declared ? c.data + 2 + 8 * static_cast<std::uint64_t>(n) : c.end;
        std::size_t groupCount = 0;
        walk(c, groupsStart, Structure::Report, [&](const Chunk& g) {
            if (g.id == chunk::faceGroup) ++groupCount;
        });
        if (groupCount == 0) return;
        object.groups.resize(groupCount);
        std::size_t k = 0;
        walk(c, groupsStart, Structure::Quiet, [&](const Chunk& g) {
            if (g.id == chunk::faceGroup && k < groupCount) readFaceGroup(g, object, object.groups[k++]);
        });
    }

    // Area-weighted: the unnormalised cross product, so larger faces weigh more.
    static void addFaceNormal(MeshObject& object, const std::uint16_t* face) {
        const Vec3& v1 = object.positions[face[0]];
        const Vec3& v2 = object.positions[face[1]];
        const Vec3& v3 = object.positions[face[2]];
        const float ax = v2.x - v1.x, ay = v2.y - v1.y, az = v2.z - v1.z;
        const float bx = v3.x - v1.x, by = v3.y - v1.y, bz = v3.z - v1.z;
        const float nx = ay * bz - az * by;
        const float ny = az * bx - ax * bz;
        const float nz = ax * by - ay * bx;
        for (int corner = 0; corner < 3; ++corner) {
            Vec3& normal = object.normals[face[corner]];
            normal.x += nx;
            normal.y += ny;
            normal.z += nz;
        }
    }

    void readFaceGroup(const Chunk& c, MeshObject& object, FaceGroup& group) {
        char name[modelNameSize];
        const std::uint64_t afterName = readString(c, c.data, name);
        // Case matters, and the first match wins; no match leaves the table's size as the index.
        group.material = static_cast<std::uint32_t>(tables_.materials.size());
        for (std::size_t i = 0; i < tables_.materials.size(); ++i) {
            if (std::strcmp(tables_.materials[i].name, name) == 0) {
                group.material = static_cast<std::uint32_t>(i);
                break;
            }
        }
        std::uint16_t declared = 0;
        if (!readCount(c, afterName, declared)) return;
        const std::size_t m = clampCount(c, afterName + 2, declared, 2, "face number");
        group.indices.resize(3 * m);

        const std::size_t faceCount = object.faceCount();
        const std::size_t vertexCount = object.positions.size();
        std::size_t kept = 0;
        std::size_t badNumbers = 0;
        constexpr std::size_t numberBlock = 1024;
        unsigned char block[numberBlock * 2];
        for (std::size_t first = 0; first < m; first += numberBlock) {
            const std::size_t count = m - first < numberBlock ? m - first : numberBlock;
            if (!in_.readAt(afterName + 2 + 2 * first, block, 2 * count)) break;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t f = decodeU16(block + 2 * i);
                if (f >= faceCount) {
                    ++badNumbers;
                    continue;
                }
                const std::uint16_t* face = &object.faces[3 * f];
                // Already reported with the face list; such a face is simply left out.
                if (face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount) continue;
                group.indices[kept++] = face[0];
                group.indices[kept++] = face[1];
                group.indices[kept++] = face[2];
            }
        }
        // Shrinking keeps the one allocation; only a damaged group is left with spare room.
        group.indices.resize(kept);
        if (badNumbers > 0)
            problem(c.id, c.start, "%zu face numbers at or beyond the face count %zu are dropped", badNumbers,
                    faceCount);
    }

    // ---- after the whole file ------------------------------------------------------------------

    void finishObjects() {
        for (MeshObject& object : tables_.objects) {
            for (Vec3& normal : object.normals) {
                const double x = normal.x, y = normal.y, z = normal.z;
                const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
                if (length == 0.0f) continue;
                normal = Vec3{normal.x / length, normal.y / length, normal.z / length};
            }
            if (!object.mapping.empty() || object.positions.empty()) continue;
            // Coordinates for drawing with a texture even without a mapping list; hasMapping
            // stays as the file left it, so the draw still leaves them out.
            object.mapping.resize(object.positions.size());
            for (std::size_t i = 0; i < object.positions.size(); ++i)
                object.mapping[i] = MapCoord{object.positions[i].x, object.positions[i].y};
        }
    }

    Source& in_;
    ModelTables& tables_;
    ReadReport& report_;
};

void setProblem(ReadReport& report, ReadStatus status, const char* format, const char* detail) {
    report.status = status;
    report.problemCount = 1;
    std::snprintf(report.problem, sizeof report.problem, format, detail);
}

} // namespace

// ---- public interface --------------------------------------------------------------------------

void unquoteModelFileName(const char* fileName, char* out, std::size_t outSize) {
    if (outSize == 0) return;
    const char* begin = fileName;
    std::size_t length = std::strlen(fileName);
    if (std::strchr(fileName, '"') != nullptr) {
        while (*begin == '"') ++begin;
        length = std::strcspn(begin, "\"");
    }
    if (length >= outSize) length = outSize - 1;
    std::memcpy(out, begin, length);
    out[length] = '\0';
}

ReadReport readModelStream(std::FILE* stream, ModelTables& tables) {
    ReadReport report;
    tables = ModelTables{};
    Source source(stream);
    if (!source.open()) {
        setProblem(report, ReadStatus::CannotOpen, "%s", "the file cannot be searched (not a regular file?)");
        return report;
    }
    try {
        Reader(source, tables, report).readFile();
    } catch (const std::bad_alloc&) {
        tables = ModelTables{};
        setProblem(report, ReadStatus::NotModel, "%s", "out of memory while reading; nothing is kept");
    }
    return report;
}

ReadReport readModelFile(const char* fileName, ModelTables& tables) {
    char name[4096];
    unquoteModelFileName(fileName, name, sizeof name);
    // Only a regular file: a FIFO would block for ever, a directory is no model.
    std::string error;
    std::FILE* file = openDataFile(name, &error);
    if (file == nullptr) {
        ReadReport report;
        tables = ModelTables{};
        setProblem(report, ReadStatus::CannotOpen, "%s", error.c_str());
        return report;
    }
    const ReadReport report = readModelStream(file, tables);
    std::fclose(file);
    return report;
}

void formatReadWarning(const char* fileName, const ReadReport& report, char* out, std::size_t outSize) {
    if (outSize == 0) return;
    out[0] = '\0';
    switch (report.status) {
    case ReadStatus::Read: return;
    case ReadStatus::CannotOpen:
        std::snprintf(out, outSize, "cannot open the model %s: %s", fileName, report.problem);
        return;
    case ReadStatus::NotModel:
        std::snprintf(out, outSize, "the model %s is unreadable: %s", fileName, report.problem);
        return;
    case ReadStatus::Damaged: break;
    }
    char more[48] = "";
    if (report.problemCount > 1)
        std::snprintf(more, sizeof more, " (and %d more problems)", report.problemCount - 1);
    std::snprintf(out, outSize, "the model %s is damaged: chunk 0x%04X at byte %llu: %s%s", fileName,
                  static_cast<unsigned>(report.chunkId), static_cast<unsigned long long>(report.offset),
                  report.problem, more);
}

void printReadWarning(const char* fileName, const ReadReport& report) {
    if (report.status == ReadStatus::Read) return;
    char line[512];
    formatReadWarning(fileName, report, line, sizeof line);
    const bool nothing = report.status == ReadStatus::CannotOpen || report.status == ReadStatus::NotModel;
    std::fprintf(stderr, "quillox: warning: %s%s\n", line, nothing ? "; the show goes on without it" : "");
}

} // namespace quillox
