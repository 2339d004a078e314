// The program's OpenGL ES 1.1 calls on an OpenGL ES 2.0 context. The fixed-function state lives
// here; every draw hands what changed of it to one shader program as uniforms, and the client
// arrays to buffers where their bytes changed, which WebGL needs (it has no client arrays).
#include "platform/web/gles1_on_gles2.h"

#include <GLES/gl.h>
// Only the types and enumerants: the ES 2.0 functions are reached through the table below, so that
// the ES 1.1 functions defined here keep their names.
#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Gles2 {
#define DECLARE(TYPE, name) PFNGL##TYPE##PROC name = nullptr;
    GLES1_ON_GLES2_CALLS(DECLARE)
#undef DECLARE
};
Gles2 es2;

// Lighting as OpenGL ES 1.1 gives it for one light without attenuation or spot, at infinity (the
// default position (0, 0, 1, 0), fixed in eye space), no local viewer, one-sided, colour tracking
// off: computed for each vertex and interpolated, as the fixed-function pipeline does. The colour is
// not clamped to 1 before the texture modulates it, as the OpenGL ES 1.1 standard would have it, but only
// when it is written: that is what Mesa's OpenGL ES 1.1 draws on the desktop, where a face lit
// above 1 shows its texture brighter (by 7% on the top face of the contact sheet's cubes).
const char* const VERTEX_SHADER = R"(
attribute vec4 position;
attribute vec4 texCoord;
uniform mat4 modelViewProjection;
uniform mat3 normalMatrix;
uniform bool lighting;
uniform bool light0;
uniform vec4 colour;
uniform vec3 normal;
uniform vec4 lightModelAmbient;
uniform vec4 lightAmbient;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform vec4 materialEmission;
uniform float materialShininess;
varying vec4 shade;
varying vec4 sampleAt;

const vec3 TO_LIGHT = vec3(0.0, 0.0, 1.0);
const vec3 HALFWAY = vec3(0.0, 0.0, 1.0);  // between TO_LIGHT and the eye's (0, 0, 1)

void main() {
    gl_Position = modelViewProjection * position;
    sampleAt = texCoord;
    if (!lighting) {
        shade = colour;
        return;
    }
    // Not normalised: GL_NORMALIZE is off.
    vec3 n = normalMatrix * normal;
    vec3 c = materialEmission.rgb + materialAmbient.rgb * lightModelAmbient.rgb;
    if (light0) {
        float facing = dot(n, TO_LIGHT);
        c += materialAmbient.rgb * lightAmbient.rgb;
        c += max(facing, 0.0) * materialDiffuse.rgb * lightDiffuse.rgb;
        if (facing != 0.0) {
            float towards = max(dot(n, HALFWAY), 0.0);
            // 0 to the power 0 is 1, which pow need not give.
            float highlight = materialShininess == 0.0 ? 1.0 : pow(towards, materialShininess);
            c += highlight * materialSpecular.rgb * lightSpecular.rgb;
        }
    }
    shade = vec4(c, materialDiffuse.a);
}
)";

// The modulating texture environment: for an RGB texture the alpha is the shade's.
const char* const FRAGMENT_SHADER = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform bool texturing;
uniform sampler2D picture;
varying vec4 shade;
varying vec4 sampleAt;

void main() {
    gl_FragColor = texturing ? shade * texture2DProj(picture, sampleAt) : shade;
}
)";

const GLuint POSITION_ATTRIBUTE = 0;
const GLuint TEX_COORD_ATTRIBUTE = 1;

// A uniform and the value that it was last given. A draw sends only what has changed since the
// last one (the cube's state stays the same from face to face but for its normal and colour): each
// call costs the page far more than the comparison, as WebGL checks and copies it.
struct Uniform {
    GLint location = -1;
    bool known = false;
    GLfloat sent[4] = {};
};

struct Uniforms {
    GLint modelViewProjection, normalMatrix;  // sent when the matrices change
    Uniform lighting, light0, texturing, colour, normal, lightModelAmbient, lightAmbient, lightDiffuse, lightSpecular,
        materialAmbient, materialDiffuse, materialSpecular, materialEmission, materialShininess;
};
Uniforms uniforms;

struct Matrix {
    GLfloat m[16];  // column-major
};
const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix p;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * k + row] * b.m[4 * column + k];
            p.m[4 * column + row] = sum;
        }
    }
    return p;
}

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLsizei stride = 0;
    const GLvoid* pointer = nullptr;
    GLuint buffer = 0;
    // The array's bytes from its start as its buffer holds them, and whether the attribute reads
    // the buffer as the array is laid out: a draw copies or points again only what changed. The
    // program's tables never change, and so go to the buffer once.
    std::vector<GLubyte> uploaded;
    bool pointed = false;
};

// The ES 1.1 state that ES 2.0 does not keep, at its ES 1.1 defaults.
struct State {
    GLenum error = GL_NO_ERROR;  // the first one since glGetError, before ES 2.0's own
    bool lighting = false;
    bool light0 = false;
    bool texturing = false;
    bool depthTest = false;
    bool cullFace = false;
    GLfloat colour[4] = {1, 1, 1, 1};
    GLfloat normal[3] = {0, 0, 1};
    GLfloat lightAmbient[4] = {0, 0, 0, 1};
    GLfloat lightDiffuse[4] = {1, 1, 1, 1};
    GLfloat lightSpecular[4] = {1, 1, 1, 1};
    GLfloat materialAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
    GLfloat materialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    GLfloat materialSpecular[4] = {0, 0, 0, 1};
    GLfloat materialEmission[4] = {0, 0, 0, 1};
    GLfloat materialShininess = 0;
    Matrix modelView = IDENTITY;
    Matrix projection = IDENTITY;
    bool matricesChanged = true;  // since the last draw sent them
    bool projecting = false;      // the projection is the current matrix, not the model-view
    ClientArray vertices;
    ClientArray texCoords;
    GLuint boundTexture = 0;
    std::vector<GLuint> generatingMipmaps;  // texture objects with GL_GENERATE_MIPMAP on
    bool anyTextureSize = true;
};
State state;

const GLfloat DEGREES_TO_RADIANS = static_cast<GLfloat>(3.14159265358979323846 / 180.0);
const GLfloat LIGHT_MODEL_AMBIENT[4] = {0.2f, 0.2f, 0.2f, 1};

void recordError(GLenum error) {
    if (state.error == GL_NO_ERROR) state.error = error;
}

bool* capability(GLenum cap) {
    switch (cap) {
    case GL_LIGHTING:
        return &state.lighting;
    case GL_LIGHT0:
        return &state.light0;
    case GL_TEXTURE_2D:
        return &state.texturing;
    case GL_DEPTH_TEST:
        return &state.depthTest;
    case GL_CULL_FACE:
        return &state.cullFace;
    default:
        recordError(GL_INVALID_ENUM);
        return nullptr;
    }
}

void setCapability(GLenum cap, bool on) {
    bool* flag = capability(cap);
    if (!flag) return;
    *flag = on;
    // The two that ES 2.0 keeps itself.
    if (cap == GL_DEPTH_TEST || cap == GL_CULL_FACE) (on ? es2.Enable : es2.Disable)(cap);
}

void copy4(GLfloat* to, const GLfloat* from) { std::memcpy(to, from, 4 * sizeof(GLfloat)); }

// The current matrix, to be changed.
Matrix& currentMatrix() {
    state.matricesChanged = true;
    return state.projecting ? state.projection : state.modelView;
}

void multiplyCurrent(const Matrix& by) { currentMatrix() = product(currentMatrix(), by); }

// The inverse transpose of the model-view's upper 3 x 3, which carries normals into eye space: its
// columns are the cross products of the matrix's columns over the determinant.
void normalMatrix(GLfloat n[9]) {
    const GLfloat* m = state.modelView.m;
    const GLfloat a[3] = {m[0], m[1], m[2]}, b[3] = {m[4], m[5], m[6]}, c[3] = {m[8], m[9], m[10]};
    const GLfloat* pairs[3][2] = {{b, c}, {c, a}, {a, b}};
    for (int column = 0; column < 3; ++column) {
        const GLfloat* u = pairs[column][0];
        const GLfloat* v = pairs[column][1];
        n[3 * column + 0] = u[1] * v[2] - u[2] * v[1];
        n[3 * column + 1] = u[2] * v[0] - u[0] * v[2];
        n[3 * column + 2] = u[0] * v[1] - u[1] * v[0];
    }
    const GLfloat determinant = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    for (int i = 0; i < 9; ++i) n[i] = determinant != 0 ? n[i] / determinant : 0;
}

// Whether `value` differs from what `uniform` was last given; if so, it is taken as given.
bool changes(Uniform& uniform, const GLfloat* value, size_t count) {
    if (uniform.known && std::memcmp(uniform.sent, value, count * sizeof(GLfloat)) == 0) return false;
    std::memcpy(uniform.sent, value, count * sizeof(GLfloat));
    uniform.known = true;
    return true;
}

void sendFlag(Uniform& uniform, bool on) {
    const GLfloat value = on ? 1 : 0;
    if (changes(uniform, &value, 1)) es2.Uniform1i(uniform.location, on);
}

void sendFloat(Uniform& uniform, GLfloat value) {
    if (changes(uniform, &value, 1)) es2.Uniform1f(uniform.location, value);
}

void send3(Uniform& uniform, const GLfloat* value) {
    if (changes(uniform, value, 3)) es2.Uniform3fv(uniform.location, 1, value);
}

void send4(Uniform& uniform, const GLfloat* value) {
    if (changes(uniform, value, 4)) es2.Uniform4fv(uniform.location, 1, value);
}

// What the shader reads of the state: the colour with lighting off, the normal, light and material
// with it on.
void setUniforms() {
    if (state.matricesChanged) {
        const Matrix mvp = product(state.projection, state.modelView);
        es2.UniformMatrix4fv(uniforms.modelViewProjection, 1, GL_FALSE, mvp.m);
        GLfloat normals[9];
        normalMatrix(normals);
        es2.UniformMatrix3fv(uniforms.normalMatrix, 1, GL_FALSE, normals);
        state.matricesChanged = false;
    }
    sendFlag(uniforms.lighting, state.lighting);
    sendFlag(uniforms.texturing, state.texturing);
    if (!state.lighting) return send4(uniforms.colour, state.colour);
    sendFlag(uniforms.light0, state.light0);
    send3(uniforms.normal, state.normal);
    send4(uniforms.lightModelAmbient, LIGHT_MODEL_AMBIENT);
    send4(uniforms.lightAmbient, state.lightAmbient);
    send4(uniforms.lightDiffuse, state.lightDiffuse);
    send4(uniforms.lightSpecular, state.lightSpecular);
    send4(uniforms.materialAmbient, state.materialAmbient);
    send4(uniforms.materialDiffuse, state.materialDiffuse);
    send4(uniforms.materialSpecular, state.materialSpecular);
    send4(uniforms.materialEmission, state.materialEmission);
    sendFloat(uniforms.materialShininess, state.materialShininess);
}

// Gives an enabled client array's entries up to the last that the draw reads to its buffer, where
// the buffer does not hold them already, and points the attribute at it; a disabled one gives the
// attribute (0, 0, 0, 1), the ES 1.1 current texture coordinate.
void feedAttribute(GLuint attribute, ClientArray& array, GLint first, GLsizei count) {
    if (!array.enabled) {
        if (array.pointed) es2.DisableVertexAttribArray(attribute);
        array.pointed = false;
        es2.VertexAttrib4f(attribute, 0, 0, 0, 1);
        return;
    }
    const GLsizei entry = array.size * static_cast<GLsizei>(sizeof(GLfloat));
    const GLsizei stride = array.stride != 0 ? array.stride : entry;
    const size_t bytes = static_cast<size_t>(first + count - 1) * static_cast<size_t>(stride) + entry;
    const GLubyte* from = static_cast<const GLubyte*>(array.pointer);
    const bool held = array.uploaded.size() >= bytes && std::memcmp(array.uploaded.data(), from, bytes) == 0;
    if (held && array.pointed) return;
    es2.BindBuffer(GL_ARRAY_BUFFER, array.buffer);
    if (!held) {
        array.uploaded.assign(from, from + bytes);
        es2.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), from, GL_STATIC_DRAW);
    }
    if (!array.pointed) {
        es2.VertexAttribPointer(attribute, array.size, GL_FLOAT, GL_FALSE, stride, nullptr);
        es2.EnableVertexAttribArray(attribute);
        array.pointed = true;
    }
}

void setClientArray(ClientArray& array, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (type != GL_FLOAT) {
        recordError(GL_INVALID_ENUM);
        return;
    }
    if (size < 2 || size > 4 || stride < 0) {
        recordError(GL_INVALID_VALUE);
        return;
    }
    array.pointed = array.pointed && size == array.size && stride == array.stride;
    array.size = size;
    array.stride = stride;
    array.pointer = pointer;
}

ClientArray* clientArray(GLenum array) {
    switch (array) {
    case GL_VERTEX_ARRAY:
        return &state.vertices;
    case GL_TEXTURE_COORD_ARRAY:
        return &state.texCoords;
    default:
        recordError(GL_INVALID_ENUM);
        return nullptr;
    }
}

bool generatesMipmaps(GLuint texture) {
    for (GLuint name : state.generatingMipmaps) {
        if (name == texture) return true;
    }
    return false;
}

void setGeneratesMipmaps(GLuint texture, bool on) {
    std::vector<GLuint>& names = state.generatingMipmaps;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == texture) names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (on) names.push_back(texture);
}

bool isPowerOfTwo(GLsizei side) { return side > 0 && (side & (side - 1)) == 0; }

GLuint buildShader(GLenum type, const char* source, std::string& why) {
    const GLuint shader = es2.CreateShader(type);
    es2.ShaderSource(shader, 1, &source, nullptr);
    es2.CompileShader(shader);
    GLint compiled = GL_FALSE;
    es2.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char log[1024] = "";
    es2.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    why = std::string(type == GL_VERTEX_SHADER ? "the vertex" : "the fragment") + " shader does not compile: " + log;
    es2.DeleteShader(shader);
    return 0;
}

bool buildProgram(std::string& why) {
    const GLuint vertex = buildShader(GL_VERTEX_SHADER, VERTEX_SHADER, why);
    if (!vertex) return false;
    const GLuint fragment = buildShader(GL_FRAGMENT_SHADER, FRAGMENT_SHADER, why);
    if (!fragment) return false;
    const GLuint program = es2.CreateProgram();
    es2.AttachShader(program, vertex);
    es2.AttachShader(program, fragment);
    es2.BindAttribLocation(program, POSITION_ATTRIBUTE, "position");
    es2.BindAttribLocation(program, TEX_COORD_ATTRIBUTE, "texCoord");
    es2.LinkProgram(program);
    es2.DeleteShader(vertex);
    es2.DeleteShader(fragment);
    GLint linked = GL_FALSE;
    es2.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = "";
        es2.GetProgramInfoLog(program, sizeof log, nullptr, log);
        why = std::string("the shaders do not link: ") + log;
        return false;
    }
    es2.UseProgram(program);
    const struct {
        GLint* location;
        const char* name;
    } named[] = {
        {&uniforms.modelViewProjection, "modelViewProjection"},
        {&uniforms.normalMatrix, "normalMatrix"},
        {&uniforms.lighting.location, "lighting"},
        {&uniforms.light0.location, "light0"},
        {&uniforms.texturing.location, "texturing"},
        {&uniforms.colour.location, "colour"},
        {&uniforms.normal.location, "normal"},
        {&uniforms.lightModelAmbient.location, "lightModelAmbient"},
        {&uniforms.lightAmbient.location, "lightAmbient"},
        {&uniforms.lightDiffuse.location, "lightDiffuse"},
        {&uniforms.lightSpecular.location, "lightSpecular"},
        {&uniforms.materialAmbient.location, "materialAmbient"},
        {&uniforms.materialDiffuse.location, "materialDiffuse"},
        {&uniforms.materialSpecular.location, "materialSpecular"},
        {&uniforms.materialEmission.location, "materialEmission"},
        {&uniforms.materialShininess.location, "materialShininess"},
    };
    for (const auto& uniform : named) *uniform.location = es2.GetUniformLocation(program, uniform.name);
    es2.Uniform1i(es2.GetUniformLocation(program, "picture"), 0);
    return true;
}

}  // namespace

bool startGles1OnGles2(GlProcAddress getProcAddress, std::string& why) {
#define LOAD(TYPE, name)                                                        \
    es2.name = reinterpret_cast<PFNGL##TYPE##PROC>(getProcAddress("gl" #name)); \
    if (!es2.name) {                                                            \
        why = "the OpenGL ES 2.0 entry point gl" #name " is missing";           \
        return false;                                                           \
    }
    GLES1_ON_GLES2_CALLS(LOAD)
#undef LOAD
    state = State();
    uniforms = Uniforms();
    if (!buildProgram(why)) return false;
    es2.GenBuffers(1, &state.vertices.buffer);
    es2.GenBuffers(1, &state.texCoords.buffer);
    es2.ActiveTexture(GL_TEXTURE0);
    state.anyTextureSize = takesAnyTextureSize(reinterpret_cast<const char*>(es2.GetString(GL_VERSION)),
                                               reinterpret_cast<const char*>(es2.GetString(GL_EXTENSIONS)));
    return true;
}

bool takesAnyTextureSize(const char* version, const char* extensions) {
    const char* const ES = "OpenGL ES ";
    if (version && std::strncmp(version, ES, std::strlen(ES)) == 0 && std::atoi(version + std::strlen(ES)) >= 3) {
        return true;
    }
    const std::string npot = "GL_OES_texture_npot";
    const std::string padded = " " + std::string(extensions ? extensions : "") + " ";
    return padded.find(" " + npot + " ") != std::string::npos;
}

uint32_t nextPowerOfTwo(uint32_t side) {
    uint32_t power = 1;
    while (power < side) power *= 2;
    return power;
}

std::vector<uint8_t> scaleRows(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t channels,
                               uint32_t toWidth, uint32_t toHeight) {
    const auto padded = [channels](uint64_t w) { return static_cast<size_t>((w * channels + 3) / 4 * 4); };
    const size_t fromRow = padded(width);
    const size_t toRow = padded(toWidth);
    std::vector<uint8_t> scaled(toRow * toHeight);
    for (uint32_t y = 0; y < toHeight; ++y) {
        const uint8_t* from = rows + static_cast<uint64_t>(y) * height / toHeight * fromRow;
        uint8_t* to = &scaled[y * toRow];
        for (uint32_t x = 0; x < toWidth; ++x) {
            std::memcpy(to + x * channels, from + static_cast<uint64_t>(x) * width / toWidth * channels, channels);
        }
    }
    return scaled;
}

// The ES 1.1 calls, with the names and types that GLES/gl.h declares.

void glEnable(GLenum cap) { setCapability(cap, true); }
void glDisable(GLenum cap) { setCapability(cap, false); }

GLboolean glIsEnabled(GLenum cap) {
    const bool* flag = capability(cap);
    return flag && *flag ? GL_TRUE : GL_FALSE;
}

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    if (light != GL_LIGHT0) return recordError(GL_INVALID_ENUM);
    switch (pname) {
    case GL_AMBIENT:
        return copy4(state.lightAmbient, params);
    case GL_DIFFUSE:
        return copy4(state.lightDiffuse, params);
    case GL_SPECULAR:
        return copy4(state.lightSpecular, params);
    default:
        return recordError(GL_INVALID_ENUM);
    }
}

void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    if (face != GL_FRONT_AND_BACK) return recordError(GL_INVALID_ENUM);
    switch (pname) {
    case GL_AMBIENT:
        return copy4(state.materialAmbient, params);
    case GL_DIFFUSE:
        return copy4(state.materialDiffuse, params);
    case GL_AMBIENT_AND_DIFFUSE:
        copy4(state.materialAmbient, params);
        return copy4(state.materialDiffuse, params);
    case GL_SPECULAR:
        return copy4(state.materialSpecular, params);
    case GL_EMISSION:
        return copy4(state.materialEmission, params);
    case GL_SHININESS:
        if (params[0] < 0 || params[0] > 128) return recordError(GL_INVALID_VALUE);
        state.materialShininess = params[0];
        return;
    default:
        return recordError(GL_INVALID_ENUM);
    }
}

// Flat shading would take the last vertex's colour; with the normal and colour set once a draw, as
// the program sets them, both models draw the same.
void glShadeModel(GLenum mode) {
    if (mode != GL_SMOOTH && mode != GL_FLAT) recordError(GL_INVALID_ENUM);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    const GLfloat colour[4] = {red, green, blue, alpha};
    copy4(state.colour, colour);
}

void glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
    state.normal[0] = nx;
    state.normal[1] = ny;
    state.normal[2] = nz;
}

void glMatrixMode(GLenum mode) {
    switch (mode) {
    case GL_MODELVIEW:
        state.projecting = false;
        return;
    case GL_PROJECTION:
        state.projecting = true;
        return;
    default:
        recordError(GL_INVALID_ENUM);
    }
}

void glLoadIdentity() { currentMatrix() = IDENTITY; }

void glMultMatrixf(const GLfloat* m) {
    Matrix by;
    std::memcpy(by.m, m, sizeof by.m);
    multiplyCurrent(by);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return;
    x /= length;
    y /= length;
    z /= length;
    const GLfloat radians = angle * DEGREES_TO_RADIANS;
    const GLfloat c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    // clang-format off
    const Matrix rotation = {{
        x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,  // first column
        x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,  // second
        x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,  // third
        0,                 0,                 0,                 1,
    }};
    // clang-format on
    multiplyCurrent(rotation);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix translation = IDENTITY;
    translation.m[12] = x;
    translation.m[13] = y;
    translation.m[14] = z;
    multiplyCurrent(translation);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { es2.Viewport(x, y, width, height); }

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    setClientArray(state.vertices, size, type, stride, pointer);
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    setClientArray(state.texCoords, size, type, stride, pointer);
}

void glEnableClientState(GLenum array) {
    if (ClientArray* client = clientArray(array)) client->enabled = true;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (first < 0 || count < 0) return recordError(GL_INVALID_VALUE);
    // Without a vertex array ES 1.1 draws nothing.
    if (count == 0 || !state.vertices.enabled) return;
    setUniforms();
    feedAttribute(POSITION_ATTRIBUTE, state.vertices, first, count);
    feedAttribute(TEX_COORD_ATTRIBUTE, state.texCoords, first, count);
    es2.DrawArrays(mode, first, count);
}

void glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    if (pname != GL_GENERATE_MIPMAP) return es2.TexParameterf(target, pname, param);
    if (target != GL_TEXTURE_2D) return recordError(GL_INVALID_ENUM);
    setGeneratesMipmaps(state.boundTexture, param != 0);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
    // Where a side that is not a power of two would leave a repeating or mipmapped texture
    // incomplete, the picture is scaled up to the next powers of two.
    std::vector<uint8_t> scaled;
    const GLint channels = format == GL_RGB ? 3 : format == GL_RGBA ? 4 : 0;
    if (!state.anyTextureSize && level == 0 && pixels && channels != 0 && type == GL_UNSIGNED_BYTE && width > 0 &&
        height > 0 && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        const uint32_t toWidth = nextPowerOfTwo(static_cast<uint32_t>(width));
        const uint32_t toHeight = nextPowerOfTwo(static_cast<uint32_t>(height));
        scaled = scaleRows(static_cast<const uint8_t*>(pixels), static_cast<uint32_t>(width),
                           static_cast<uint32_t>(height), static_cast<uint32_t>(channels), toWidth, toHeight);
        width = static_cast<GLsizei>(toWidth);
        height = static_cast<GLsizei>(toHeight);
        pixels = scaled.data();
    }
    es2.TexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    if (level == 0 && target == GL_TEXTURE_2D && generatesMipmaps(state.boundTexture)) es2.GenerateMipmap(target);
}

void glGenTextures(GLsizei n, GLuint* textures) { es2.GenTextures(n, textures); }

void glBindTexture(GLenum target, GLuint texture) {
    es2.BindTexture(target, texture);
    if (target == GL_TEXTURE_2D) state.boundTexture = texture;
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) {
        setGeneratesMipmaps(textures[i], false);
        if (textures[i] == state.boundTexture) state.boundTexture = 0;
    }
    es2.DeleteTextures(n, textures);
}

void glClear(GLbitfield mask) { es2.Clear(mask); }
void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) { es2.ClearColor(red, green, blue, alpha); }
void glClearDepthf(GLfloat depth) { es2.ClearDepthf(depth); }
void glDepthFunc(GLenum func) { es2.DepthFunc(func); }

GLenum glGetError() {
    const GLenum error = state.error;
    state.error = GL_NO_ERROR;
    return error != GL_NO_ERROR ? error : es2.GetError();
}

void glGetIntegerv(GLenum pname, GLint* params) { es2.GetIntegerv(pname, params); }

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
    es2.ReadPixels(x, y, width, height, format, type, pixels);
}

void glFlush() { es2.Flush(); }
