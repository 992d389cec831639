// The Windows build's own gluPerspective and gluLookAt (platform/win32/glu_view_matrices.h)
// against the real GLU on a real context: every matrix they leave must be GLU's to the bit, for
// the cameras the show sets and for a spread of others. A formula copied a step otherwise (a sum
// in another order, a product rounded in double instead of float) moves the Windows show's camera
// by a float's last bit, which the frames test sees as a few pixels only at some times.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <vector>

#include "platform/win32/glu_view_matrices.h"
#include "tests/support/headless_gl.h"

namespace quillox {
namespace {

struct Matrix {
    GLfloat m[16];
};

// The matrix that `multiply` leaves on `mode`'s stack over a start that is not the identity, so
// the multiplication itself is compared too.
template <typename Multiply>
Matrix leftBy(GLenum mode, GLenum query, Multiply multiply) {
    glMatrixMode(mode);
    glLoadIdentity();
    glTranslatef(0.25f, -1.5f, 3.0f);
    glRotatef(17.0f, 0.3f, 1.0f, 0.2f);
    multiply();
    Matrix out{};
    glGetFloatv(query, out.m);
    glMatrixMode(GL_MODELVIEW);
    return out;
}

void expectSame(const Matrix& ours, const Matrix& glu, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::memcmp(&ours.m[i], &glu.m[i], sizeof(GLfloat)), 0)
            << what << ": element " << i << " is " << ours.m[i] << ", GLU's " << glu.m[i];
}

// A fixed spread of values in [low, high), the same on every run.
struct Spread {
    unsigned state = 12345u;
    double next(double low, double high) {
        state = state * 1103515245u + 12345u;
        return low + (high - low) * static_cast<double>(state >> 8) / 16777216.0;
    }
};

struct LookAtCase {
    double eye[3], centre[3], up[3];
};

TEST(GluViewMatrices, LookAtIsGlusToTheBit) {
    ASSERT_TRUE(test::ensureHeadlessGl(64, 64));
    // The show's own cameras: the title (eye height and target as it flies in), the slide show
    // (h of the sway), the tunnel; then a case whose forward and up are nearly parallel.
    std::vector<LookAtCase> cases = {
        {{0.0, 0.0, 2.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
        {{0.0, 0.0, 4000.0}, {-420.5, -50.0, 0.0}, {0.0, 1.0, 0.0}},
        {{0.0, 0.0, 823.71875}, {-18.25, -50.0, 0.0}, {0.0, 1.0, 0.0}},
        {{0.0, 61.7, 4000.0}, {61.7, -61.7, -250.0}, {0.0, 61.7, 0.0}},
        {{0.0, -3.2, 4000.0}, {-3.2, 3.2, -250.0}, {0.0, -3.2, 0.0}},
        {{1.0, 2.0, 3.0}, {1.0, 2.0 + 1e-3, 3.0 + 1e-7}, {0.0, 1.0, 0.0}},
    };
    Spread spread;
    for (int i = 0; i < 300; ++i) {
        LookAtCase c{};
        for (int k = 0; k < 3; ++k) {
            c.eye[k] = spread.next(-5000.0, 5000.0);
            c.centre[k] = spread.next(-500.0, 500.0);
            c.up[k] = spread.next(-2.0, 2.0);
        }
        cases.push_back(c);
    }
    for (const LookAtCase& c : cases) {
        const Matrix glu = leftBy(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [&c] {
            gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1], c.up[2]);
        });
        const Matrix ours = leftBy(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [&c] {
            gluView::lookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1],
                            c.up[2]);
        });
        SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << " " << c.eye[1] << " " << c.eye[2] << ", centre "
                                        << c.centre[0] << " " << c.centre[1] << " " << c.centre[2]);
        expectSame(ours, glu, "look-at");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GluViewMatrices, PerspectiveIsGlusToTheBit) {
    ASSERT_TRUE(test::ensureHeadlessGl(64, 64));
    struct Case {
        double fieldOfView, aspect, zNear, zFar;
    };
    // The show's fields of view at its fixed aspect and depth range, then a spread of others.
    std::vector<Case> cases;
    for (double field : {45.0, 65.0, 75.0, 77.0, 78.0, 80.0}) cases.push_back({field, 1.33333, 1.0, 5000.0});
    Spread spread;
    for (int i = 0; i < 300; ++i)
        cases.push_back({spread.next(1.0, 170.0), spread.next(0.2, 4.0), spread.next(0.01, 10.0),
                         spread.next(20.0, 100000.0)});
    for (const Case& c : cases) {
        const Matrix glu = leftBy(GL_PROJECTION, GL_PROJECTION_MATRIX,
                                  [&c] { gluPerspective(c.fieldOfView, c.aspect, c.zNear, c.zFar); });
        const Matrix ours = leftBy(GL_PROJECTION, GL_PROJECTION_MATRIX,
                                   [&c] { gluView::perspective(c.fieldOfView, c.aspect, c.zNear, c.zFar); });
        SCOPED_TRACE(testing::Message() << "field " << c.fieldOfView << ", aspect " << c.aspect << ", depth "
                                        << c.zNear << " to " << c.zFar);
        expectSame(ours, glu, "perspective");
    }
    // What GLU refuses (no depth, no field, no width) leaves the matrix as it was, ours too.
    for (const Case& c : {Case{60.0, 1.0, 5.0, 5.0}, Case{0.0, 1.0, 1.0, 10.0}, Case{60.0, 0.0, 1.0, 10.0}}) {
        const Matrix glu = leftBy(GL_PROJECTION, GL_PROJECTION_MATRIX,
                                  [&c] { gluPerspective(c.fieldOfView, c.aspect, c.zNear, c.zFar); });
        const Matrix ours = leftBy(GL_PROJECTION, GL_PROJECTION_MATRIX,
                                   [&c] { gluView::perspective(c.fieldOfView, c.aspect, c.zNear, c.zFar); });
        expectSame(ours, glu, "a refused perspective");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace quillox
