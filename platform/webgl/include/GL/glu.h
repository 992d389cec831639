// GL/glu.h for the web build - the three GLU calls the show makes, on our WebGL 2 layer.
#pragma once

#include <GL/gl.h>

#define gluPerspective ::quillox::webgl::perspective
#define gluLookAt ::quillox::webgl::lookAt
#define gluBuild2DMipmaps ::quillox::webgl::build2DMipmaps
