#include "assets/mesh_model.h"

#include <GL/gl.h>

namespace quillox {

MeshModel::~MeshModel() = default;

void MeshModel::load(const char* fileName) {
    report_ = readModelFile(fileName, tables_);
    printReadWarning(fileName, report_);
    textures_.assign(tables_.materials.size(), Texture{});
    for (std::size_t i = 0; i < tables_.materials.size(); ++i) {
        const Material& material = tables_.materials[i];
        // NOTE: a material that names a map file stays untextured; no image is read for it.
        if (material.namesMap) continue;
        textures_[i].createSolid(material.colour[0], material.colour[1], material.colour[2]);
    }
}

const Texture& MeshModel::materialTexture(std::size_t i) const {
    return i < textures_.size() ? textures_[i] : untextured_;
}

void MeshModel::draw() {
    // Each call multiplies onto the current matrix, so a model point is scaled first, then turned
    // about z, y and x, then moved.
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(rotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(rotation.z, 0.0f, 0.0f, 1.0f);
    glScalef(scale, scale, scale);

    for (const MeshObject& object : tables_.objects) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        if (object.hasMapping) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, object.positions.data());
        glNormalPointer(GL_FLOAT, 0, object.normals.data());
        if (object.hasMapping) glTexCoordPointer(2, GL_FLOAT, 0, object.mapping.data());
        for (const FaceGroup& group : object.groups) {
            // A group whose material was not found has the table's size as its index and binds
            // name 0: it draws untextured, in the current colour.
            Texture& texture = group.material < textures_.size() ? textures_[group.material] : untextured_;
            texture.bind();
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(group.indices.size()), GL_UNSIGNED_SHORT,
                           group.indices.data());
        }
    }
    glPopMatrix();
}

} // namespace quillox
