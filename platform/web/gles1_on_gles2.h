// The OpenGL ES 1.1 calls that the program makes, drawn with OpenGL ES 2.0 (WebGL in a browser):
// the layer defines them under their own names (glEnable, glLightfv...), so that the program's
// code, which includes GLES/gl.h, runs unchanged and links it instead of an ES 1.1 library. It
// does the fixed-function work that the program relies on, and no more: one directional light with
// its material, lit per vertex; the current colour with lighting off; the texture modulating
// either; the model-view and projection matrices; client arrays of floats; GL_GENERATE_MIPMAP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The ES 2.0 entry points that the layer calls, each once as its type and its name: the only ones
// that a getProcAddress below is asked for, so that the web can bind these alone.
#define GLES1_ON_GLES2_CALLS(F)                           \
    F(ACTIVETEXTURE, ActiveTexture)                       \
    F(ATTACHSHADER, AttachShader)                         \
    F(BINDATTRIBLOCATION, BindAttribLocation)             \
    F(BINDBUFFER, BindBuffer)                             \
    F(BINDTEXTURE, BindTexture)                           \
    F(BUFFERDATA, BufferData)                             \
    F(CLEAR, Clear)                                       \
    F(CLEARCOLOR, ClearColor)                             \
    F(CLEARDEPTHF, ClearDepthf)                           \
    F(COMPILESHADER, CompileShader)                       \
    F(CREATEPROGRAM, CreateProgram)                       \
    F(CREATESHADER, CreateShader)                         \
    F(DELETESHADER, DeleteShader)                         \
    F(DELETETEXTURES, DeleteTextures)                     \
    F(DEPTHFUNC, DepthFunc)                               \
    F(DISABLE, Disable)                                   \
    F(DISABLEVERTEXATTRIBARRAY, DisableVertexAttribArray) \
    F(DRAWARRAYS, DrawArrays)                             \
    F(DRAWELEMENTS, DrawElements)                         \
    F(ENABLE, Enable)                                     \
    F(ENABLEVERTEXATTRIBARRAY, EnableVertexAttribArray)   \
    F(FLUSH, Flush)                                       \
    F(GENBUFFERS, GenBuffers)                             \
    F(GENERATEMIPMAP, GenerateMipmap)                     \
    F(GENTEXTURES, GenTextures)                           \
    F(GETERROR, GetError)                                 \
    F(GETINTEGERV, GetIntegerv)                           \
    F(GETPROGRAMINFOLOG, GetProgramInfoLog)               \
    F(GETPROGRAMIV, GetProgramiv)                         \
    F(GETSHADERINFOLOG, GetShaderInfoLog)                 \
    F(GETSHADERIV, GetShaderiv)                           \
    F(GETSTRING, GetString)                               \
    F(GETUNIFORMLOCATION, GetUniformLocation)             \
    F(LINKPROGRAM, LinkProgram)                           \
    F(READPIXELS, ReadPixels)                             \
    F(SHADERSOURCE, ShaderSource)                         \
    F(TEXIMAGE2D, TexImage2D)                             \
    F(TEXPARAMETERF, TexParameterf)                       \
    F(UNIFORM1F, Uniform1f)                               \
    F(UNIFORM1I, Uniform1i)                               \
    F(UNIFORM3FV, Uniform3fv)                             \
    F(UNIFORM4FV, Uniform4fv)                             \
    F(UNIFORMMATRIX3FV, UniformMatrix3fv)                 \
    F(UNIFORMMATRIX4FV, UniformMatrix4fv)                 \
    F(USEPROGRAM, UseProgram)                             \
    F(VERTEXATTRIB4F, VertexAttrib4f)                     \
    F(VERTEXATTRIBPOINTER, VertexAttribPointer)           \
    F(VIEWPORT, Viewport)

// Where the ES 2.0 entry points come from: eglGetProcAddress natively, emscripten's
// emscripten_webgl_get_proc_address on the web.
using GlProcAddress = void* (*)(const char* name);

// Fetches the ES 2.0 entry points and builds the shader program on the current context, with the
// ES 1.1 defaults. Called once, with the context current, before any ES 1.1 call. Returns false
// and says why in `why` when an entry point is missing or the shaders do not build.
bool startGles1OnGles2(GlProcAddress getProcAddress, std::string& why);

// Whether the context takes textures whose sides are not powers of two with every filter and wrap:
// OpenGL ES 3 (WebGL 2) does, and ES 2.0 with GL_OES_texture_npot; WebGL 1 does not (such a texture
// would sample black with repeat or mipmaps). From the context's GL_VERSION and GL_EXTENSIONS.
bool takesAnyTextureSize(const char* version, const char* extensions);

// The next power of two from `side` (at least 1) up.
uint32_t nextPowerOfTwo(uint32_t side);

// Rows as the upload takes them (`channels` bytes a pixel, each row padded to 4 bytes) scaled to
// `toWidth` x `toHeight` by taking the nearest pixel, so that nearest filtering still shows whole
// texels of the picture.
std::vector<uint8_t> scaleRows(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t channels,
                               uint32_t toWidth, uint32_t toHeight);
