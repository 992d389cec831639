// mesh_model.h - the loaded 3D model: its tables, one solid texture per material, a placement,
// and the draw that sends it to OpenGL.
//
// How to use: MeshModel model; model.load("datas/duck.3ds"); then each frame set position,
// rotation (degrees about x, y, z) and scale, and call draw(). load() tells the user on standard
// error, in one line, when the file is missing or damaged; a model with no objects draws nothing.
//
// draw() multiplies onto whichever matrix is current (it never selects a matrix mode) and pushes
// and pops that one stack once. It leaves 2D texturing on with the last group's texture bound,
// and the vertex and normal arrays enabled pointing into the model's arrays, which live for the
// run; the caller's attribute bracket undoes the server state.
//
// Threads: main thread, with the rendering context current for load() and draw(). The
// destructor makes no OpenGL call.
#pragma once

#include <cstddef>
#include <vector>

#include "assets/model_reader.h"
#include "assets/texture.h"
#include "assets/vec3.h"

namespace quillox {

class MeshModel {
public:
    MeshModel() = default;
    virtual ~MeshModel();

    // Reads the file into the tables and makes a solid texture for every material that names no
    // map; the last one made is left bound. Problems are told on standard error; readReport()
    // keeps what the reader found.
    void load(const char* fileName);

    void draw();

    const ModelTables& tables() const { return tables_; }
    const ReadReport& readReport() const { return report_; }
    // The texture of material i; name 0 for a material that names a map, or i out of the table.
    const Texture& materialTexture(std::size_t i) const;

    Vec3 position;
    Vec3 rotation;   // degrees about x, then y, then z (applied to the model in the order z, y, x)
    float scale = 1.0f;

private:
    ModelTables tables_;
    ReadReport report_;
    std::vector<Texture> textures_;
    Texture untextured_;   // never made: binds name 0 for groups whose material is missing
};

} // namespace quillox
