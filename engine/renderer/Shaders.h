/*
 * Declares the GLSL text of the default programs as constant pointers to constant characters.
 * Nothing is compiled or owned here: a user reads a pointer and hands the text on. A const name at
 * namespace scope is private to its source file in C++ unless marked extern, so the keyword is
 * what lets every includer share one definition.
 */
#pragma once
// The GLSL ES 1.00 sources of the engine's default programs. The engine header (precision,
// built-in uniforms GE_*) is put in front of each by GLProgram; the light-dependent sources
// also get the light-count defines from the program cache.

namespace ge2d {
namespace shaders {

// The definitions have to see these declarations first, or repeat extern; otherwise they get
// internal linkage and users of the names fail to link.
extern const char* const positionTextureColorVert;
extern const char* const positionTextureColorNoMVPVert;
// Vertex and fragment sources are compiled apart and matched only at program link, so a varying
// renamed or retyped in one must change in each source linked with it.
extern const char* const positionTextureColorFrag;
extern const char* const positionTextureColorAlphaTestFrag;
extern const char* const positionColorVert;
extern const char* const positionColorFrag;
extern const char* const positionColorTexAsPointsizeVert;
extern const char* const positionColorNoMVPVert;
extern const char* const positionTextureVert;
extern const char* const positionTextureFrag;
extern const char* const positionTextureUColorVert;
extern const char* const positionTextureUColorFrag;
extern const char* const positionTextureA8ColorVert;
extern const char* const positionTextureA8ColorFrag;
extern const char* const positionUColorVert;
extern const char* const positionUColorFrag;
extern const char* const positionLengthTextureColorVert;
extern const char* const positionLengthTextureColorFrag;
extern const char* const labelVert;
extern const char* const labelDistanceFieldNormalFrag;
extern const char* const labelDistanceFieldGlowFrag;
extern const char* const labelNormalFrag;
extern const char* const labelOutlineFrag;
extern const char* const grayScaleFrag;
extern const char* const positionVert3D;
extern const char* const colorFrag3D;
extern const char* const positionTextureVert3D;
extern const char* const colorTextureFrag3D;
extern const char* const skinPositionTextureVert3D;
extern const char* const positionNormalTextureVert3D;
extern const char* const colorNormalFrag3D;
extern const char* const colorNormalTextureFrag3D;
extern const char* const skinPositionNormalTextureVert3D;
extern const char* const particleVert3D;
extern const char* const particleTextureFrag3D;
extern const char* const particleColorFrag3D;
extern const char* const skyboxVert3D;
extern const char* const skyboxFrag3D;
extern const char* const terrainVert3D;
extern const char* const terrainFrag3D;
extern const char* const cameraClearVert;
extern const char* const cameraClearFrag;

}  // namespace shaders
}  // namespace ge2d
