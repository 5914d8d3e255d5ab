#pragma once
// GLProgramCache: the process-wide table of named shader programs. Each of the engine's
// default programs is built under its fixed key at its first lookup (a screen pays only for
// the programs it draws with); the light-dependent ones built so far are rebuilt in place
// when a configuration file is loaded.

#include <bitset>
#include <string>
#include <unordered_map>

#include "core/base/Ref.h"

namespace ge2d {

class GLProgram;

// Keys of the default programs, by row of the default table.
namespace programkeys {
extern const char* const POSITION_TEXTURE_COLOR;
extern const char* const POSITION_TEXTURE_COLOR_NO_MVP;
extern const char* const POSITION_TEXTURE_ALPHA_TEST;
extern const char* const POSITION_TEXTURE_ALPHA_TEST_NO_MV;
extern const char* const POSITION_COLOR;
extern const char* const POSITION_COLOR_TEXASPOINTSIZE;
extern const char* const POSITION_COLOR_NO_MVP;
extern const char* const POSITION_TEXTURE;
extern const char* const POSITION_TEXTURE_U_COLOR;
extern const char* const POSITION_TEXTURE_A8_COLOR;
extern const char* const POSITION_U_COLOR;
extern const char* const POSITION_LENGTH_TEXTURE_COLOR;
extern const char* const LABEL_DISTANCEFIELD_NORMAL;
extern const char* const LABEL_DISTANCEFIELD_GLOW;
extern const char* const UI_GRAY_SCALE;
extern const char* const LABEL_NORMAL;
extern const char* const LABEL_OUTLINE;
extern const char* const POSITION_3D;
extern const char* const POSITION_TEXTURE_3D;
extern const char* const SKINPOSITION_TEXTURE_3D;
extern const char* const POSITION_NORMAL_3D;
extern const char* const POSITION_NORMAL_TEXTURE_3D;
extern const char* const SKINPOSITION_NORMAL_TEXTURE_3D;
extern const char* const PARTICLE_TEXTURE_3D;
extern const char* const PARTICLE_COLOR_3D;
extern const char* const SKYBOX_3D;
extern const char* const TERRAIN_3D;
extern const char* const CAMERA_CLEAR;
}  // namespace programkeys

class GLProgramCache : public Ref {
public:
    static constexpr int kDefaultProgramCount = 28;

    static GLProgramCache* getInstance();
    static void destroyInstance();
    // Whether the cache exists, without making it.
    static bool hasInstance() { return s_instance != nullptr; }

    ~GLProgramCache() override;

    bool init();
    // Builds every default program not built yet.
    void loadDefaultGLPrograms();
    // Initialises, links and updates `program` from row `row` of the default table.
    // False (logged with the row's key) when it does not compile or link, or for a row
    // outside the table.
    bool loadDefaultGLProgram(GLProgram* program, int row);
    // Relinks the lit programs in place with the current light counts; the director calls
    // it when a configuration file has been loaded.
    void reloadDefaultGLProgramsRelativeToLights();

    // The program stored under `key`; a default program is built here at its first lookup
    // (with the GL context current). Null for an unknown key or a default program that did
    // not build (logged once, not tried again).
    GLProgram* getGLProgram(const std::string& key);
    // Stores a program under a key (retained), replacing any program stored there.
    void addGLProgram(GLProgram* program, const std::string& key);
    // The programs stored so far (built defaults and added ones).
    size_t getProgramCount() const { return _programs.size(); }

    // The light-count defines put in front of the lit programs' sources.
    static std::string getShaderMacrosForLight();
    // The key of a row of the default table, or null outside it.
    static const char* getDefaultProgramKey(int row);

private:
    GLProgramCache() = default;

    GLProgram* buildDefaultGLProgram(int row);

    std::unordered_map<std::string, GLProgram*> _programs;
    std::bitset<kDefaultProgramCount> _triedRows;  // default rows built or tried
    static GLProgramCache* s_instance;
};

}  // namespace ge2d
