// The program's OpenGL ES 1.1 calls on an OpenGL ES 2.0 context. The fixed-function state lives
// here; a draw hands what changed of it to one shader program as uniforms, and the client arrays
// to buffers where their bytes changed, which WebGL needs (it has no client arrays). Triangle
// strips drawn one after another in the same state but for their normal and colour are drawn as
// one: the cube's six faces take one draw call, not six.
#include "platform/web/gles1_on_gles2.h"

#include <GLES/gl.h>
// Only the types and enumerants: the ES 2.0 functions are reached through the table below, so that
// the ES 1.1 functions defined here keep their names.
#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

struct Gles2 {
#define DECLARE(TYPE, name) PFNGL##TYPE##PROC name = nullptr;
    GLES1_ON_GLES2_CALLS(DECLARE)
#undef DECLARE
};
// Null pointers until startGles1OnGles2 has filled them, so that must have succeeded before a call
// that reaches the context through this table.
Gles2 es2;

// Lighting as OpenGL ES 1.1 gives it for one light without attenuation or spot, at infinity (the
// default position (0, 0, 1, 0), fixed in eye space), no local viewer, one-sided, colour tracking
// off: computed for each vertex and interpolated, as the fixed-function pipeline does, and clamped
// to [0, 1] before the texture modulates it, as the OpenGL ES 1.1 standard says.
const char* const VERTEX_SHADER = R"(
attribute vec4 position;
attribute vec4 texCoord;
attribute vec3 normal;  // the current normal and colour of the vertex's draw
attribute vec4 colour;
uniform mat4 modelViewProjection;
uniform mat3 normalMatrix;
uniform bool lighting;
uniform bool light0;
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
    shade = clamp(vec4(c, materialDiffuse.a), 0.0, 1.0);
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
const GLuint NORMAL_ATTRIBUTE = 2;
const GLuint COLOUR_ATTRIBUTE = 3;

// A uniform and the value that it was last given. A draw sends only what has changed since the
// last one (the cube's state stays the same from frame to frame but for its matrices): each call
// costs the page far more than the comparison, as WebGL checks and copies it.
struct Uniform {
    GLint location = -1;
    bool known = false;
    GLfloat sent[4] = {};
};

struct Uniforms {
    GLint modelViewProjection, normalMatrix;  // sent when the matrices change
    Uniform lighting, light0, texturing, lightModelAmbient, lightAmbient, lightDiffuse, lightSpecular, materialAmbient,
        materialDiffuse, materialSpecular, materialEmission, materialShininess;
};
Uniforms uniforms;

// The entry at (row, column) is m[4 * column + row], so a translation sits in m[12], m[13] and
// m[14]. The uniform calls take this layout as it is.
struct Matrix {
    GLfloat m[16];  // column-major
};
const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// a times b, which applies b to a vertex first and then a. The result is built in a matrix of its
// own, so either argument may be the matrix that the caller then assigns to.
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

// What a buffer is given: the entries of a vertex attribute, packed, by vertex (those of a client
// array, copied at each draw as ES 1.1 reads them then, or the normal or colour of each vertex's
// draw), or the indices of the strips waiting to be drawn. `uploaded` is what the buffer holds, so
// that the bytes go to it only when they change, and the program's, which never do, go once.
struct Feed {
    GLuint buffer = 0;
    GLint size = 4;  // floats an entry
    std::vector<GLubyte> staged, uploaded;
    bool pointed = false;  // the attribute reads the buffer, with entries of `size`
};

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLsizei stride = 0;
    const GLvoid* pointer = nullptr;
    Feed feed;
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
    Feed normals, colours, indices;
    // The vertices of the strips waiting to be drawn, from first to end, none shared.
    struct {
        GLint first, end;
    } pending[8];
    int pendingCount = 0;
    // Followed here because GL_GENERATE_MIPMAP belongs to the texture object that is bound when it
    // is set, not to the target.
    GLuint boundTexture = 0;
    std::vector<GLuint> generatingMipmaps;  // texture objects with GL_GENERATE_MIPMAP on
    // When false, glTexImage2D scales pictures up to powers of two. startGles1OnGles2 sets it from
    // what the context reports.
    bool anyTextureSize = true;
};
State state;

const GLfloat DEGREES_TO_RADIANS = static_cast<GLfloat>(3.14159265358979323846 / 180.0);
// The ES 1.1 default for the scene's ambient light. It is added whenever lighting is on, even with
// light 0 off.
const GLfloat LIGHT_MODEL_AMBIENT[4] = {0.2f, 0.2f, 0.2f, 1};

// Later errors are dropped until glGetError has read and cleared the first.
void recordError(GLenum error) {
    if (state.error == GL_NO_ERROR) state.error = error;
}

// Gives the flag behind a capability, or null with GL_INVALID_ENUM recorded. Enabling, disabling
// and querying all pass through here, so a capability added here works for the three of them.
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
    // The error has been recorded by now, and neither the state nor ES 2.0 is touched.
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

// The new matrix goes on the right, as in OpenGL: the transformation given last is the first to
// act on a vertex. After glTranslatef and then glRotatef, a vertex is rotated and then moved.
void multiplyCurrent(const Matrix& by) { currentMatrix() = product(currentMatrix(), by); }

// The inverse transpose of the model-view's upper 3 x 3, which carries normals into eye space: its
// columns are the cross products of the matrix's columns over the determinant.
void normalMatrix(GLfloat n[9]) {
    // The columns a, b and c are taken without their fourth entries, and the translation in m[12]
    // to m[14] is left out, since normals do not move with position.
    const GLfloat* m = state.modelView.m;
    const GLfloat a[3] = {m[0], m[1], m[2]}, b[3] = {m[4], m[5], m[6]}, c[3] = {m[8], m[9], m[10]};
    // The pairs run in a cycle, b x c, c x a, a x b. Swapping the two of a pair would turn the
    // sign of that column and light faces from behind.
    const GLfloat* pairs[3][2] = {{b, c}, {c, a}, {a, b}};
    for (int column = 0; column < 3; ++column) {
        const GLfloat* u = pairs[column][0];
        const GLfloat* v = pairs[column][1];
        n[3 * column + 0] = u[1] * v[2] - u[2] * v[1];
        n[3 * column + 1] = u[2] * v[0] - u[0] * v[2];
        n[3 * column + 2] = u[0] * v[1] - u[1] * v[0];
    }
    // a · (b x c), taken while the first column of n still holds the undivided cross product.
    const GLfloat determinant = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    // For a uniform scale by 2 each cross product has length 4 and the determinant is 8, so
    // normals shrink to 0.5. A matrix that flattens space has determinant 0 and gives a zero
    // normal, which leaves no diffuse or specular light instead of a division by zero.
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

void send4(Uniform& uniform, const GLfloat* value) {
    if (changes(uniform, value, 4)) es2.Uniform4fv(uniform.location, 1, value);
}

// What the shader reads of the state: with lighting on, the light and material.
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
    if (!state.lighting) return;
    sendFlag(uniforms.light0, state.light0);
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

// Gives the feed's staged bytes to its buffer, unless it holds them already.
void upload(GLenum target, Feed& feed) {
    const bool held = feed.uploaded.size() >= feed.staged.size() &&
                      std::memcmp(feed.uploaded.data(), feed.staged.data(), feed.staged.size()) == 0;
    if (held) return;
    es2.BindBuffer(target, feed.buffer);
    es2.BufferData(target, static_cast<GLsizeiptr>(feed.staged.size()), feed.staged.data(), GL_STATIC_DRAW);
    feed.uploaded = feed.staged;
}

void feedAttribute(GLuint attribute, Feed& feed) {
    upload(GL_ARRAY_BUFFER, feed);
    if (feed.pointed) return;
    es2.BindBuffer(GL_ARRAY_BUFFER, feed.buffer);
    es2.VertexAttribPointer(attribute, feed.size, GL_FLOAT, GL_FALSE, 0, nullptr);
    es2.EnableVertexAttribArray(attribute);
    feed.pointed = true;
}

// Puts `count` entries from `first` on, `size` floats each, `stride` bytes apart, among the feed's
// packed entries from `at` on.
void stage(Feed& feed, GLint size, const GLubyte* from, size_t stride, GLint first, GLsizei count, GLint at) {
    if (feed.size != size) feed.pointed = false;
    feed.size = size;
    const size_t entry = static_cast<size_t>(size) * sizeof(GLfloat);
    const size_t end = (static_cast<size_t>(at) + static_cast<size_t>(count)) * entry;
    if (feed.staged.size() < end) feed.staged.resize(end);
    for (GLsizei i = 0; i < count; ++i) {
        std::memcpy(&feed.staged[(static_cast<size_t>(at) + i) * entry],
                    from + (static_cast<size_t>(first) + i) * stride, entry);
    }
}

// Stages what a draw of `count` vertices from `first` reads, from `at` on: its client arrays, and
// the current normal and colour for each of its vertices.
void stageDraw(GLint first, GLsizei count, GLint at) {
    for (ClientArray* array : {&state.vertices, &state.texCoords}) {
        if (!array->enabled) continue;
        const size_t entry = static_cast<size_t>(array->size) * sizeof(GLfloat);
        stage(array->feed, array->size, static_cast<const GLubyte*>(array->pointer),
              array->stride != 0 ? static_cast<size_t>(array->stride) : entry, first, count, at);
    }
    // One entry for every vertex, with no stride.
    stage(state.normals, 3, reinterpret_cast<const GLubyte*>(state.normal), 0, 0, count, at);
    stage(state.colours, 4, reinterpret_cast<const GLubyte*>(state.colour), 0, 0, count, at);
}

// Gives the shader what the staged draws read: the uniforms, and the buffers of the attributes; a
// disabled texture coordinate array gives (0, 0, 0, 1), the ES 1.1 current texture coordinate.
void prepareDraw() {
    setUniforms();
    feedAttribute(POSITION_ATTRIBUTE, state.vertices.feed);
    Feed& texCoords = state.texCoords.feed;
    if (state.texCoords.enabled) {
        feedAttribute(TEX_COORD_ATTRIBUTE, texCoords);
    } else {
        if (texCoords.pointed) es2.DisableVertexAttribArray(TEX_COORD_ATTRIBUTE);
        texCoords.pointed = false;
        es2.VertexAttrib4f(TEX_COORD_ATTRIBUTE, 0, 0, 0, 1);
    }
    feedAttribute(NORMAL_ATTRIBUTE, state.normals);
    feedAttribute(COLOUR_ATTRIBUTE, state.colours);
}

// The strips waiting, in one draw call of their triangles. Called first by every ES 1.1 call but
// glDrawArrays, glNormal3f and glColor4f, so that each draws as if drawn when it was called.
void drawPending() {
    if (state.pendingCount == 0) return;
    prepareDraw();
    upload(GL_ELEMENT_ARRAY_BUFFER, state.indices);
    const auto indices = static_cast<GLsizei>(state.indices.staged.size() / sizeof(GLushort));
    if (indices > 0) es2.DrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_SHORT, nullptr);
    state.pendingCount = 0;
    state.indices.staged.clear();
}

// A strip's triangles, each wound as the strip winds its first, as ES 1.1 draws them.
void addStripTriangles(GLint first, GLsizei count) {
    for (GLint i = first; i + 2 < first + count; ++i) {
        const bool odd = (i - first) % 2 == 1;
        const GLushort triangle[3] = {static_cast<GLushort>(odd ? i + 1 : i), static_cast<GLushort>(odd ? i : i + 1),
                                      static_cast<GLushort>(i + 2)};
        const auto* bytes = reinterpret_cast<const GLubyte*>(triangle);
        state.indices.staged.insert(state.indices.staged.end(), bytes, bytes + sizeof triangle);
    }
}

bool overlapsPending(GLint first, GLsizei count) {
    for (int i = 0; i < state.pendingCount; ++i) {
        if (first < state.pending[i].end && state.pending[i].first < first + count) return true;
    }
    return false;
}

// Checks come before the first assignment, so a refused call leaves the array as it was described
// before. With a size of 2 or 3, OpenGL fills the components left out from (0, 0, 0, 1).
void setClientArray(ClientArray& array, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    if (type != GL_FLOAT) {
        recordError(GL_INVALID_ENUM);
        return;
    }
    if (size < 2 || size > 4 || stride < 0) {
        recordError(GL_INVALID_VALUE);
        return;
    }
    array.size = size;
    array.stride = stride;
    array.pointer = pointer;
}

// Null for another array, with GL_INVALID_ENUM recorded.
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

// Takes the name out before adding it, so that it stands in the list at most once however often it
// is switched on. The loop relies on that: after an erase it steps over the entry that moved into
// the gap.
void setGeneratesMipmaps(GLuint texture, bool on) {
    std::vector<GLuint>& names = state.generatingMipmaps;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == texture) names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (on) names.push_back(texture);
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. Zero
// and negative sides are refused first.
bool isPowerOfTwo(GLsizei side) { return side > 0 && (side & (side - 1)) == 0; }

// Returns the shader, or 0 with the compiler's log in `why`; 0 is never the name of a shader.
GLuint buildShader(GLenum type, const char* source, std::string& why) {
    const GLuint shader = es2.CreateShader(type);
    es2.ShaderSource(shader, 1, &source, nullptr);
    es2.CompileShader(shader);
    // Starts as false, so that a query which writes nothing counts as a failure.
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
    es2.BindAttribLocation(program, NORMAL_ATTRIBUTE, "normal");
    es2.BindAttribLocation(program, COLOUR_ATTRIBUTE, "colour");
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
    for (Feed* feed : {&state.vertices.feed, &state.texCoords.feed, &state.normals, &state.colours, &state.indices}) {
        es2.GenBuffers(1, &feed->buffer);
    }
    es2.ActiveTexture(GL_TEXTURE0);
    state.anyTextureSize = takesAnyTextureSize(reinterpret_cast<const char*>(es2.GetString(GL_VERSION)),
                                               reinterpret_cast<const char*>(es2.GetString(GL_EXTENSIONS)));
    return true;
}

// ES 3.0 and later repeat and mipmap textures of any size; ES 2.0 does so with the extension.
// Either string may be null, and then counts as giving no support.
bool takesAnyTextureSize(const char* version, const char* extensions) {
    const char* const ES = "OpenGL ES ";
    // atoi stops at the point, so "OpenGL ES 3.0" gives 3 and is enough, while "OpenGL ES 2.0"
    // gives 2 and goes on to the extensions.
    if (version && std::strncmp(version, ES, std::strlen(ES)) == 0 && std::atoi(version + std::strlen(ES)) >= 3) {
        return true;
    }
    const std::string npot = "GL_OES_texture_npot";
    // With a space on both sides of the list and of the name, only a whole name matches, at either
    // end of the list too.
    const std::string padded = " " + std::string(extensions ? extensions : "") + " ";
    return padded.find(" " + npot + " ") != std::string::npos;
}

// The least power of two not below `side`: 5 gives 8, 8 gives 8, and 0 gives 1. `side` must not
// exceed 2^31, since doubling beyond that wraps to 0 and the loop would not end; a positive
// GLsizei stays below it.
uint32_t nextPowerOfTwo(uint32_t side) {
    uint32_t power = 1;
    while (power < side) power *= 2;
    return power;
}

// Scales by repeating the nearest earlier pixel, without blending. Neither target side may be 0.
std::vector<uint8_t> scaleRows(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t channels,
                               uint32_t toWidth, uint32_t toHeight) {
    // Rows begin at multiples of 4 bytes, OpenGL's default unpack alignment, in the source and the
    // result alike: 3 RGB pixels are 9 bytes and take 12.
    const auto padded = [channels](uint64_t w) { return static_cast<size_t>((w * channels + 3) / 4 * 4); };
    const size_t fromRow = padded(width);
    const size_t toRow = padded(toWidth);
    std::vector<uint8_t> scaled(toRow * toHeight);
    for (uint32_t y = 0; y < toHeight; ++y) {
        // The division has to come before the multiplication by the row length, to land on the
        // start of a row. From 3 rows to 4, the rows taken are 0, 0, 1 and 2. The 64-bit product
        // cannot overflow.
        const uint8_t* from = rows + static_cast<uint64_t>(y) * height / toHeight * fromRow;
        uint8_t* to = &scaled[y * toRow];
        for (uint32_t x = 0; x < toWidth; ++x) {
            // The same rule across a row: from 5 pixels to 8, the pixels taken are 0, 0, 1, 1, 2,
            // 3, 3 and 4.
            std::memcpy(to + x * channels, from + static_cast<uint64_t>(x) * width / toWidth * channels, channels);
        }
    }
    return scaled;
}

// The ES 1.1 calls, with the names and types that GLES/gl.h declares.

void glEnable(GLenum cap) {
    drawPending();
    setCapability(cap, true);
}
void glDisable(GLenum cap) {
    drawPending();
    setCapability(cap, false);
}

GLboolean glIsEnabled(GLenum cap) {
    drawPending();
    const bool* flag = capability(cap);
    return flag && *flag ? GL_TRUE : GL_FALSE;
}

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    drawPending();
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
    drawPending();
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
    drawPending();
    if (mode != GL_SMOOTH && mode != GL_FLAT) recordError(GL_INVALID_ENUM);
}

// Used while lighting is off; a lit vertex takes its colour from the material instead.
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    const GLfloat colour[4] = {red, green, blue, alpha};
    copy4(state.colour, colour);
}

// Kept as given, without scaling to length 1. One normal serves a whole draw, so a face with
// another normal needs a draw of its own.
void glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
    state.normal[0] = nx;
    state.normal[1] = ny;
    state.normal[2] = nz;
}

void glMatrixMode(GLenum mode) {
    drawPending();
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

void glLoadIdentity() {
    drawPending();
    currentMatrix() = IDENTITY;
}

void glMultMatrixf(const GLfloat* m) {
    drawPending();
    Matrix by;
    std::memcpy(by.m, m, sizeof by.m);
    multiplyCurrent(by);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    drawPending();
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
    drawPending();
    Matrix translation = IDENTITY;
    translation.m[12] = x;
    translation.m[13] = y;
    translation.m[14] = z;
    multiplyCurrent(translation);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    drawPending();
    es2.Viewport(x, y, width, height);
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    drawPending();
    setClientArray(state.vertices, size, type, stride, pointer);
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    drawPending();
    setClientArray(state.texCoords, size, type, stride, pointer);
}

void glEnableClientState(GLenum array) {
    drawPending();
    if (ClientArray* client = clientArray(array)) client->enabled = true;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (first < 0 || count < 0) return recordError(GL_INVALID_VALUE);
    // Without a vertex array ES 1.1 draws nothing.
    if (count == 0 || !state.vertices.enabled) return;
    // A strip waits to be drawn with the next, unless it shares vertices with one waiting (each
    // vertex has one normal and colour) or has more than 16-bit indices reach; as many wait as the
    // list holds.
    const bool waits = mode == GL_TRIANGLE_STRIP && static_cast<int64_t>(first) + count <= 65536;
    if (!waits || overlapsPending(first, count) || static_cast<size_t>(state.pendingCount) == std::size(state.pending))
        drawPending();
    if (waits) {
        stageDraw(first, count, first);
        addStripTriangles(first, count);
        state.pending[state.pendingCount++] = {first, first + count};
        return;
    }
    // Any other, at once, from the start of the buffers.
    stageDraw(first, count, 0);
    prepareDraw();
    es2.DrawArrays(mode, 0, count);
}

void glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    drawPending();
    if (pname != GL_GENERATE_MIPMAP) return es2.TexParameterf(target, pname, param);
    if (target != GL_TEXTURE_2D) return recordError(GL_INVALID_ENUM);
    setGeneratesMipmaps(state.boundTexture, param != 0);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
    drawPending();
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

void glGenTextures(GLsizei n, GLuint* textures) {
    drawPending();
    es2.GenTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    drawPending();
    es2.BindTexture(target, texture);
    if (target == GL_TEXTURE_2D) state.boundTexture = texture;
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    drawPending();
    for (GLsizei i = 0; i < n; ++i) {
        setGeneratesMipmaps(textures[i], false);
        if (textures[i] == state.boundTexture) state.boundTexture = 0;
    }
    es2.DeleteTextures(n, textures);
}

void glClear(GLbitfield mask) {
    drawPending();
    es2.Clear(mask);
}
void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    drawPending();
    es2.ClearColor(red, green, blue, alpha);
}
void glClearDepthf(GLfloat depth) {
    drawPending();
    es2.ClearDepthf(depth);
}
void glDepthFunc(GLenum func) {
    drawPending();
    es2.DepthFunc(func);
}

GLenum glGetError() {
    drawPending();
    const GLenum error = state.error;
    state.error = GL_NO_ERROR;
    return error != GL_NO_ERROR ? error : es2.GetError();
}

void glGetIntegerv(GLenum pname, GLint* params) {
    drawPending();
    es2.GetIntegerv(pname, params);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
    drawPending();
    es2.ReadPixels(x, y, width, height, format, type, pixels);
}

void glFlush() {
    drawPending();
    es2.Flush();
}
