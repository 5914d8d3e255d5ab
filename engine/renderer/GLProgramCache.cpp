// Index: keys; the default-program table; lifetime; loading; lookup.

#include "renderer/GLProgramCache.h"

#include <cstdio>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/util/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/Shaders.h"

namespace ge2d {

namespace programkeys {
// Builds the engine's named shader programs on demand and holds a reference to each one stored. A
// lookup in getGLProgram checks the stored programs first, then scans the default table; a
// matching row is compiled, linked and stored by buildDefaultGLProgram and marked as tried, so a
// failure is not repeated. Lit rows get the configured light counts as defines in front of both
// sources, and a reload relinks the same program objects, so pointers held elsewhere stay valid.
// Building needs a current GL context.
const char* const POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* const POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
const char* const POSITION_TEXTURE_ALPHA_TEST_NO_MV = "ShaderPositionTextureColorAlphaTest_NoMV";
const char* const POSITION_COLOR = "ShaderPositionColor";
const char* const POSITION_COLOR_TEXASPOINTSIZE = "ShaderPositionColorTexAsPointsize";
const char* const POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* const POSITION_TEXTURE = "ShaderPositionTexture";
const char* const POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
const char* const POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
const char* const POSITION_U_COLOR = "ShaderPosition_uColor";
const char* const POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
const char* const LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
const char* const LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
const char* const UI_GRAY_SCALE = "ShaderUIGrayScale";
const char* const LABEL_NORMAL = "ShaderLabelNormal";
const char* const LABEL_OUTLINE = "ShaderLabelOutline";
const char* const POSITION_3D = "Shader3DPosition";
const char* const POSITION_TEXTURE_3D = "Shader3DPositionTexture";
const char* const SKINPOSITION_TEXTURE_3D = "Shader3DSkinPositionTexture";
const char* const POSITION_NORMAL_3D = "Shader3DPositionNormal";
const char* const POSITION_NORMAL_TEXTURE_3D = "Shader3DPositionNormalTexture";
const char* const SKINPOSITION_NORMAL_TEXTURE_3D = "Shader3DSkinPositionNormalTexture";
const char* const PARTICLE_TEXTURE_3D = "Shader3DParticleTexture";
const char* const PARTICLE_COLOR_3D = "Shader3DParticleColor";
const char* const SKYBOX_3D = "Shader3DSkybox";
const char* const TERRAIN_3D = "Shader3DTerrain";
const char* const CAMERA_CLEAR = "ShaderCameraClear";
}  // namespace programkeys

GLProgramCache* GLProgramCache::s_instance = nullptr;

namespace {

// One key and the two sources compiled under it. Sources may be shared between rows: labelVert,
// for example, serves four rows with different fragment sources.
struct DefaultProgram {
    const char* key;
    const char* vertex;
    const char* fragment;
    bool lightDefines;
};

using namespace shaders;
namespace k = programkeys;

// A row's position is its identity: _triedRows and the row constants below index by it, so
// inserting a row in the middle means updating those constants. One row too many fails to compile,
// but one too few leaves a zeroed row whose null key getGLProgram would compare with a string.
const DefaultProgram kDefaultPrograms[GLProgramCache::kDefaultProgramCount] = {
    {k::POSITION_TEXTURE_COLOR, positionTextureColorVert, positionTextureColorFrag, false},
    {k::POSITION_TEXTURE_COLOR_NO_MVP, positionTextureColorNoMVPVert, positionTextureColorFrag, false},
    {k::POSITION_TEXTURE_ALPHA_TEST, positionTextureColorVert, positionTextureColorAlphaTestFrag, false},
    {k::POSITION_TEXTURE_ALPHA_TEST_NO_MV, positionTextureColorNoMVPVert, positionTextureColorAlphaTestFrag,
     false},
    {k::POSITION_COLOR, positionColorVert, positionColorFrag, false},
    {k::POSITION_COLOR_TEXASPOINTSIZE, positionColorTexAsPointsizeVert, positionColorFrag, false},
    {k::POSITION_COLOR_NO_MVP, positionColorNoMVPVert, positionColorFrag, false},
    {k::POSITION_TEXTURE, positionTextureVert, positionTextureFrag, false},
    {k::POSITION_TEXTURE_U_COLOR, positionTextureUColorVert, positionTextureUColorFrag, false},
    {k::POSITION_TEXTURE_A8_COLOR, positionTextureA8ColorVert, positionTextureA8ColorFrag, false},
    {k::POSITION_U_COLOR, positionUColorVert, positionUColorFrag, false},
    {k::POSITION_LENGTH_TEXTURE_COLOR, positionLengthTextureColorVert, positionLengthTextureColorFrag, false},
    {k::LABEL_DISTANCEFIELD_NORMAL, labelVert, labelDistanceFieldNormalFrag, false},
    {k::LABEL_DISTANCEFIELD_GLOW, labelVert, labelDistanceFieldGlowFrag, false},
    {k::UI_GRAY_SCALE, positionTextureColorNoMVPVert, grayScaleFrag, false},
    {k::LABEL_NORMAL, labelVert, labelNormalFrag, false},
    {k::LABEL_OUTLINE, labelVert, labelOutlineFrag, false},
    {k::POSITION_3D, positionVert3D, colorFrag3D, false},
    {k::POSITION_TEXTURE_3D, positionTextureVert3D, colorTextureFrag3D, false},
    {k::SKINPOSITION_TEXTURE_3D, skinPositionTextureVert3D, colorTextureFrag3D, false},
    {k::POSITION_NORMAL_3D, positionNormalTextureVert3D, colorNormalFrag3D, true},
    {k::POSITION_NORMAL_TEXTURE_3D, positionNormalTextureVert3D, colorNormalTextureFrag3D, true},
    {k::SKINPOSITION_NORMAL_TEXTURE_3D, skinPositionNormalTextureVert3D, colorNormalTextureFrag3D, true},
    {k::PARTICLE_TEXTURE_3D, particleVert3D, particleTextureFrag3D, false},
    {k::PARTICLE_COLOR_3D, particleVert3D, particleColorFrag3D, false},
    {k::SKYBOX_3D, skyboxVert3D, skyboxFrag3D, false},
    {k::TERRAIN_3D, terrainVert3D, terrainFrag3D, false},
    {k::CAMERA_CLEAR, cameraClearVert, cameraClearFrag, false},
};

// Rows count from 0, so 10 is POSITION_U_COLOR and 11 is POSITION_LENGTH_TEXTURE_COLOR.
constexpr int kPositionUColorRow = 10;
constexpr int kPositionLengthTextureColorRow = 11;
// These must be the rows with lightDefines set; one left out would keep its old light counts after
// a reload.
const int kLightRows[] = {20, 21, 22};

}  // namespace

// --- Lifetime.

GLProgramCache* GLProgramCache::getInstance() {
    if (!s_instance) {
        s_instance = new GLProgramCache();
        s_instance->init();
    }
    return s_instance;
}

void GLProgramCache::destroyInstance() {
    GE_SAFE_RELEASE_NULL(s_instance);
}

GLProgramCache::~GLProgramCache() {
    // Gives back the reference addGLProgram took for each entry; a program still retained by a
    // GLProgramState outlives the cache.
    for (auto& entry : _programs) entry.second->release();
}

// The default programs are built on first lookup: a screen pays only for what it draws.
bool GLProgramCache::init() {
    return true;
}

// --- Loading.

void GLProgramCache::loadDefaultGLPrograms() {
    // Going through getGLProgram finds stored rows and skips failed ones, so a second call
    // compiles nothing.
    for (int row = 0; row < kDefaultProgramCount; ++row) getGLProgram(kDefaultPrograms[row].key);
}

GLProgram* GLProgramCache::buildDefaultGLProgram(int row) {
    // Marked before the attempt, so that a failed allocation counts as tried just like a failed
    // compile or link.
    _triedRows[static_cast<size_t>(row)] = true;
    auto* program = new (std::nothrow) GLProgram();
    if (!program) return nullptr;
    GLProgram* built = nullptr;
    if (loadDefaultGLProgram(program, row)) {
        addGLProgram(program, kDefaultPrograms[row].key);
        built = program;
    }
    // Drops the creation reference. On success the count has gone 1, 2, 1 and the map keeps the
    // program alive; on failure this frees it, which is why built is returned and not program.
    program->release();
    return built;
}

bool GLProgramCache::loadDefaultGLProgram(GLProgram* program, int row) {
    if (!program || row < 0 || row >= kDefaultProgramCount) return false;
    const DefaultProgram& entry = kDefaultPrograms[row];
    program->setName(entry.key);
    std::string vertex = entry.vertex;
    std::string fragment = entry.fragment;
    if (entry.lightDefines) {
        // Read at each build, so a program takes the counts in force now, the same for both
        // stages.
        const std::string lights = getShaderMacrosForLight();
        vertex = lights + vertex;
        fragment = lights + fragment;
    }
    if (!program->initWithByteArrays(vertex.c_str(), fragment.c_str())) return false;
    // GL applies an attribute binding only at the next link, so both bindings have to come before
    // link() below.
    if (row == kPositionUColorRow) program->bindAttribLocation("aVertex", GLProgram::VERTEX_ATTRIB_POSITION);
    // This program's texture-coordinate attribute is spelled "a_texcoord", which the
    // engine's fixed bindings do not cover.
    if (row == kPositionLengthTextureColorRow)
        program->bindAttribLocation("a_texcoord", GLProgram::VERTEX_ATTRIB_TEX_COORD);
    if (!program->link()) return false;
    // Uniform locations exist only after a successful link, so this step comes last.
    program->updateUniforms();
    return true;
}

// Rebuilds inside the existing objects instead of replacing them. A GLProgramState notices the
// changed link count and resolves its uniforms and attributes again.
void GLProgramCache::reloadDefaultGLProgramsRelativeToLights() {
    // Only those built so far: the others take the lights in force when they are built.
    for (int row : kLightRows) {
        auto it = _programs.find(kDefaultPrograms[row].key);
        if (it == _programs.end()) continue;
        GLProgram* program = it->second;
        program->reset();
        loadDefaultGLProgram(program, row);
    }
}

// --- Lookup.

GLProgram* GLProgramCache::getGLProgram(const std::string& key) {
    // Stored programs win over the table, so one added under a default key is returned in place of
    // the default.
    auto it = _programs.find(key);
    if (it != _programs.end()) return it->second;
    for (int row = 0; row < kDefaultProgramCount; ++row) {
        // A row that failed once is not tried again (its failure is logged once).
        if (key == kDefaultPrograms[row].key)
            return _triedRows[static_cast<size_t>(row)] ? nullptr : buildDefaultGLProgram(row);
    }
    return nullptr;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) {
    if (!program) return;
    // Retained before the old entry is released: storing the same program again under its key
    // takes the count from 1 to 2 and back to 1, where releasing first could destroy it.
    program->retain();
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        it->second->release();
        it->second = program;
    } else {
        _programs.emplace(key, program);
    }
}

std::string GLProgramCache::getShaderMacrosForLight() {
    Configuration* conf = Configuration::getInstance();
    char text[256];
    // The fixed text is 98 characters and a 32-bit int prints as at most 11, so the longest
    // result, 98 + 3 * 11 = 131 characters, fits with its terminator.
    std::snprintf(text, sizeof text,
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n#define "
                  "MAX_SPOT_LIGHT_NUM %d \n",
                  conf->getMaxDirectionalLightNum(), conf->getMaxPointLightNum(), conf->getMaxSpotLightNum());
    return text;
}

const char* GLProgramCache::getDefaultProgramKey(int row) {
    return row >= 0 && row < kDefaultProgramCount ? kDefaultPrograms[row].key : nullptr;
}

}  // namespace ge2d
