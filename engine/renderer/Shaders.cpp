// The default programs' GLSL ES 1.00 sources. Index: 2D textured; 2D coloured; labels;
// 3D unlit; 3D skinning; 3D lit; particles; skybox; terrain; camera clear.

#include "renderer/Shaders.h"

namespace ge2d {
namespace shaders {

// --- 2D textured.

const char* const positionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = GE_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Vertices arrive already in eye space (the renderer transforms batched quads).
const char* const positionTextureColorNoMVPVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = GE_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// The product covers all four channels, so a vertex colour of (1, 1, 1, 0.5) over a texel of (0.8,
// 0.4, 0.2, 1) gives (0.8, 0.4, 0.2, 0.5): alpha does not scale rgb here, and the blend function
// has to suit that. The source declares neither GE_Texture0 nor a default float precision, so the
// text placed ahead of it at compile time must supply both.
const char* const positionTextureColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(GE_Texture0, v_texCoord);
}
)";

// The test reads the texel's own alpha before the vertex colour is applied, so fading a node does
// not change the shape that is cut out. The comparison includes equality: a threshold of 0 still
// drops fully transparent texels, and 0.5 drops exactly 0.5. Discarded fragments leave depth and
// stencil untouched as well as colour.
const char* const positionTextureColorAlphaTestFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform float GE_alpha_value;
void main() {
    vec4 texColor = texture2D(GE_Texture0, v_texCoord);
    if (texColor.a <= GE_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// Writes no colour varying, so it links only with fragment sources that read nothing but
// v_texCoord; one that reads v_fragmentColor needs positionTextureColorVert instead.
const char* const positionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    gl_Position = GE_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// The texel goes out unchanged, so neither a tint nor an opacity can reach the result;
// positionTextureUColorFrag is the variant that takes one.
const char* const positionTextureFrag = R"(
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(GE_Texture0, v_texCoord);
}
)";

// The same pointer as positionTextureVert, so an edit to that source changes this program too.
// Sharing works because the colour is a uniform read in the fragment stage.
const char* const positionTextureUColorVert = positionTextureVert;

// One tint for the whole draw call: geometry in different colours needs a separate draw with a new
// u_color. GL starts uniforms at zero, so until u_color is set the output is (0, 0, 0, 0).
const char* const positionTextureUColorFrag = R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(GE_Texture0, v_texCoord) * u_color;
}
)";

// Only the fragment stage differs for alpha-only textures, so the vertex source is shared.
const char* const positionTextureA8ColorVert = positionTextureColorVert;

// An alpha-only texture samples as rgb 0, so the plain product of positionTextureColorFrag would
// come out black. Here rgb comes from the vertex colour and the texel only scales alpha: (1, 0.5,
// 0, 0.8) with a texel alpha of 0.5 gives (1, 0.5, 0, 0.4).
const char* const positionTextureA8ColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(GE_Texture0, v_texCoord).a);
}
)";

// --- 2D coloured.

const char* const positionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = GE_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Also serves positionUColorFrag, so it must keep to the one varying that both kinds of vertex
// source write.
const char* const positionColorFrag = R"(
varying vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

// Takes the point size in pixels from a_texCoord.x, which lets points of different sizes share one
// draw call; a_texCoord.y is ignored. The size matters only when drawing GL_POINTS.
const char* const positionColorTexAsPointsizeVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = GE_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = a_color;
}
)";

// Applies the projection alone, so positions must already be in eye space, as for
// positionTextureColorNoMVPVert. a_texCoord is declared but never read; the linker may drop it,
// and its location is then -1.
const char* const positionColorNoMVPVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = GE_PMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Copies the uniform into v_fragmentColor so that the ordinary vertex-colour fragment source can
// be reused. u_pointSize starts at 0 like any uniform, so it has to be set to a positive value
// before points are drawn; lines and triangles ignore it.
const char* const positionUColorVert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = GE_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Each vertex of a draw carries the same u_color, so interpolation leaves it unchanged and no
// separate source is needed.
const char* const positionUColorFrag = positionColorFrag;

// Round shapes of the draw node: texture coordinates outside the unit circle are cut.
const char* const positionLengthTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
varying vec4 v_color;
varying vec2 v_texcoord;
void main() {
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = GE_MVPMatrix * a_position;
}
)";

// step gives 1 up to and including length 1 and 0 beyond it: (0.5, 0.5) has length 0.71 and is
// kept, while the corner (1, 1) has length 1.41 and becomes (0, 0, 0, 0). The vertex stage has
// premultiplied the colour, so with premultiplied blending a zero result leaves the target as it
// was. Nothing is discarded, so cut corners still write depth and stencil where those writes are
// on.
const char* const positionLengthTextureColorFrag = R"(
varying vec4 v_color;
varying vec2 v_texcoord;
void main() {
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// --- Labels. A label draws its page atlases itself with its own model-view matrix, so its
// quads are in the label's space.

const char* const labelVert = positionTextureColorVert;

// The texture's alpha is a distance, with the glyph's edge at 0.5. The smoothstep turns the band
// around it into coverage: 0.46 gives 0, 0.5 gives 0.5 and 0.54 gives 1. The band is fixed in
// distance units, not pixels, so the soft edge widens on screen as the label is scaled up.
const char* const labelDistanceFieldNormalFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;
void main() {
    float dist = texture2D(GE_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// The glyph's coverage is computed as in labelDistanceFieldNormalFrag and also mixes the effect
// colour into the text colour. The square root stretches the glow outwards, so it fades to nothing
// at a distance value of 0.25 rather than 0.5. At 0.36, for example, the root is 0.6, the glow is
// about 0.10 and alpha is 0, so only faint effect colour shows. Taking the larger of the two keeps
// the glyph's body from being dimmed by the weaker glow.
const char* const labelDistanceFieldGlowFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
void main() {
    float dist = texture2D(GE_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist);
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    float glow = smoothstep(0.5, 1.0, sqrt(dist));
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, glow) * color.a);
}
)";

// Uses only the texel's alpha, as coverage, so an alpha-only glyph atlas works. Opacities
// multiply: a text alpha of 0.5 under a vertex alpha of 0.5 gives 0.25 where the glyph is solid.
const char* const labelNormalFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;
void main() {
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(GE_Texture0, v_texCoord).a);
}
)";

// The glyph is in the texture's alpha, the outline in its red channel.
const char* const labelOutlineFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
void main() {
    vec4 texel = texture2D(GE_Texture0, v_texCoord);
    float glyph = texel.a;
    float outline = texel.r;
    if (glyph <= 0.0 && outline <= 0.0)
        discard;
    vec4 color = u_textColor * glyph + u_effectColor * (1.0 - glyph);
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(glyph, outline) * color.a);
}
)";

// The weights add up to 1, so white stays white and greys keep their level, while pure red becomes
// 0.2126. v_fragmentColor is declared but not read: the vertex colour's tint and opacity have no
// effect on the result.
const char* const grayScaleFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 c = texture2D(GE_Texture0, v_texCoord);
    float grey = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    gl_FragColor = vec4(grey, grey, grey, c.a);
}
)";

// --- 3D unlit.

const char* const positionVert3D = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    v_texCoord = a_texCoord;
    gl_Position = GE_MVPMatrix * a_position;
}
)";

// Reads no varying, so it can follow a vertex source that writes v_texCoord; GL lets the fragment
// stage leave a varying unused.
const char* const colorFrag3D = R"(
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

// Flips the vertical texture coordinate, so 0.25 becomes 0.75. positionVert3D does not, and
// exchanging the two turns a model's texture upside down.
const char* const positionTextureVert3D = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = GE_MVPMatrix * a_position;
}
)";

// The same text as positionTextureUColorFrag but a separate literal, so a change to one does not
// reach the other.
const char* const colorTextureFrag3D = R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(GE_Texture0, v_texCoord) * u_color;
}
)";

// --- 3D skinning: three palette rows per joint, up to four joints per vertex.

#define GE_SKINNING_FUNCTIONS                                                                \
    "const int SKINNING_JOINT_COUNT = 60;\n"                                                 \
    "attribute vec3 a_position;\n"                                                           \
    "attribute vec4 a_blendWeight;\n"                                                        \
    "attribute vec4 a_blendIndex;\n"                                                         \
    "attribute vec2 a_texCoord;\n"                                                           \
    "uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];\n"                              \
    "vec4 paletteRow0;\n"                                                                    \
    "vec4 paletteRow1;\n"                                                                    \
    "vec4 paletteRow2;\n"                                                                    \
    "void blendPalette() {\n"                                                                \
    "    paletteRow0 = vec4(0.0); paletteRow1 = vec4(0.0); paletteRow2 = vec4(0.0);\n"       \
    "    for (int i = 0; i < 4; ++i) {\n"                                                    \
    "        float weight = a_blendWeight[i];\n"                                             \
    "        if (weight > 0.0) {\n"                                                          \
    "            int row = int(a_blendIndex[i]) * 3;\n"                                      \
    "            paletteRow0 += u_matrixPalette[row] * weight;\n"                            \
    "            paletteRow1 += u_matrixPalette[row + 1] * weight;\n"                        \
    "            paletteRow2 += u_matrixPalette[row + 2] * weight;\n"                        \
    "        }\n"                                                                            \
    "    }\n"                                                                                \
    "}\n"                                                                                    \
    "vec4 skinnedPosition() {\n"                                                             \
    "    vec4 p = vec4(a_position, 1.0);\n"                                                  \
    "    return vec4(dot(p, paletteRow0), dot(p, paletteRow1), dot(p, paletteRow2), 1.0);\n" \
    "}\n"

// The macro's string literals and the raw string join into one source. blendPalette has to run
// first, because skinnedPosition reads the three rows it leaves in globals. Joint indices must
// stay within 0 to 59: joint 59 reads rows 177 to 179, the last of 180. Weights are not normalised
// here, so they should add up to 1; a sum of 0.5 pulls the vertex halfway to the origin, and four
// zero weights put it there.
const char* const skinPositionTextureVert3D = GE_SKINNING_FUNCTIONS R"(
varying vec2 v_texCoord;
void main() {
    blendPalette();
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = GE_MVPMatrix * skinnedPosition();
}
)";

// --- 3D lit. Light counts come from the MAX_*_LIGHT_NUM defines.

#define GE_LIGHT_VARYINGS                                       \
    "varying vec2 v_texCoord;\n"                                \
    "varying vec3 v_normal;\n"                                  \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                           \
    "varying vec3 v_vertexToPointLight[MAX_POINT_LIGHT_NUM];\n" \
    "#endif\n"                                                  \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                            \
    "varying vec3 v_vertexToSpotLight[MAX_SPOT_LIGHT_NUM];\n"   \
    "#endif\n"

// Leaves the vectors to the lights unnormalised, since the fragment stage needs their length for
// the falloff and they interpolate linearly. Light positions must be in eye space, like
// eyePosition. The #if lines are inside the strings, so the GLSL compiler evaluates them; each
// needs its own \n, and they keep out arrays of size zero, which GLSL rejects. With no point or
// spot lights the function remains with an empty body, so callers still compile. It writes
// varyings from GE_LIGHT_VARYINGS, which must come before it.
#define GE_LIGHT_VERTEX_UNIFORMS                                                           \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                      \
    "uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];\n"                      \
    "#endif\n"                                                                             \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                       \
    "uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];\n"                        \
    "#endif\n"                                                                             \
    "void passLightDirections(vec4 eyePosition) {\n"                                       \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                      \
    "    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)\n"                                  \
    "        v_vertexToPointLight[i] = u_PointLightSourcePosition[i] - eyePosition.xyz;\n" \
    "#endif\n"                                                                             \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                       \
    "    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)\n"                                   \
    "        v_vertexToSpotLight[i] = u_SpotLightSourcePosition[i] - eyePosition.xyz;\n"   \
    "#endif\n"                                                                             \
    "}\n"

// Goes through eye space instead of using GE_MVPMatrix, because the lighting needs the eye-space
// position as well; the projection then reuses it. The normal ends up in eye space too, so
// directional and spot directions have to be given in that space.
const char* const positionNormalTextureVert3D = GE_LIGHT_VARYINGS GE_LIGHT_VERTEX_UNIFORMS R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
void main() {
    vec4 eyePosition = GE_MVMatrix * a_position;
    passLightDirections(eyePosition);
    v_normal = GE_NormalMatrix * a_normal;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = GE_PMatrix * eyePosition;
}
)";

// One blendPalette call serves both position and normal. The normal gets w = 0, so the fourth
// component of each row, the translation, drops out; with w = 1, as for positions, moving a joint
// would bend the normals. Blending may change the normal's length, which lighting() corrects by
// normalising.
const char* const skinPositionNormalTextureVert3D =
    GE_SKINNING_FUNCTIONS GE_LIGHT_VARYINGS GE_LIGHT_VERTEX_UNIFORMS R"(
attribute vec3 a_normal;
vec3 skinnedNormal() {
    vec4 n = vec4(a_normal, 0.0);
    return vec3(dot(n, paletteRow0), dot(n, paletteRow1), dot(n, paletteRow2));
}
void main() {
    blendPalette();
    vec4 eyePosition = GE_MVMatrix * skinnedPosition();
    passLightDirections(eyePosition);
    v_normal = GE_NormalMatrix * skinnedNormal();
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = GE_PMatrix * eyePosition;
}
)";

// Sums ambient and diffuse light in eye space; there is no specular term. Falloff is 1 minus the
// squared fraction of the range: with range 10 the inverse is 0.1, so a light 5 away gives 1 -
// 0.25 = 0.75, and one at 10 or more gives 0. Light directions point away from the light, hence
// the negation. A spot's outer cosine must be smaller than its inner one, or smoothstep is
// undefined; with 0.8 and 0.9, an angle cosine of 0.85 gives half strength. The sum is not
// clamped, and w is 1 so that it never alters alpha.
#define GE_LIGHT_FRAGMENT_FUNCTIONS                                                                         \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                 \
    "uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                      \
    "uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                  \
    "#endif\n"                                                                                              \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                       \
    "uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];\n"                                          \
    "uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];\n"                                  \
    "#endif\n"                                                                                              \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                        \
    "uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];\n"                                            \
    "uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];\n"                                        \
    "uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                   \
    "uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                   \
    "uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];\n"                                    \
    "#endif\n"                                                                                              \
    "uniform vec3 u_AmbientLightSourceColor;\n"                                                             \
    "uniform vec4 u_color;\n"                                                                               \
    "vec3 diffuse(vec3 normal, vec3 toLight, vec3 color, float attenuation) {\n"                            \
    "    return color * max(dot(normal, toLight), 0.0) * attenuation;\n"                                    \
    "}\n"                                                                                                   \
    "vec4 lighting() {\n"                                                                                   \
    "    vec3 normal = normalize(v_normal);\n"                                                              \
    "    vec3 light = u_AmbientLightSourceColor;\n"                                                         \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                 \
    "    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)\n"                                             \
    "        light += diffuse(normal, -normalize(u_DirLightSourceDirection[i]), u_DirLightSourceColor[i], " \
    "1.0);\n"                                                                                               \
    "#endif\n"                                                                                              \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                       \
    "    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {\n"                                                 \
    "        vec3 d = v_vertexToPointLight[i] * u_PointLightSourceRangeInverse[i];\n"                       \
    "        float attenuation = clamp(1.0 - dot(d, d), 0.0, 1.0);\n"                                       \
    "        light += diffuse(normal, normalize(v_vertexToPointLight[i]), u_PointLightSourceColor[i], "     \
    "attenuation);\n"                                                                                       \
    "    }\n"                                                                                               \
    "#endif\n"                                                                                              \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                        \
    "    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                  \
    "        vec3 d = v_vertexToSpotLight[i] * u_SpotLightSourceRangeInverse[i];\n"                         \
    "        float attenuation = clamp(1.0 - dot(d, d), 0.0, 1.0);\n"                                       \
    "        vec3 toLight = normalize(v_vertexToSpotLight[i]);\n"                                           \
    "        float angleCos = dot(normalize(-u_SpotLightSourceDirection[i]), toLight);\n"                   \
    "        attenuation *= smoothstep(u_SpotLightSourceOuterAngleCos[i], "                                 \
    "u_SpotLightSourceInnerAngleCos[i], angleCos);\n"                                                       \
    "        light += diffuse(normal, toLight, u_SpotLightSourceColor[i], attenuation);\n"                  \
    "    }\n"                                                                                               \
    "#endif\n"                                                                                              \
    "    return vec4(light, 1.0);\n"                                                                        \
    "}\n"

// Both stages take their varyings from GE_LIGHT_VARYINGS, so they must be compiled with the same
// light counts; differing array sizes would stop the program from linking. v_texCoord is left
// unread.
const char* const colorNormalFrag3D = GE_LIGHT_VARYINGS GE_LIGHT_FRAGMENT_FUNCTIONS R"(
void main() {
    gl_FragColor = u_color * lighting();
}
)";

// The light sum may exceed 1 before the product, so bright light lifts dark texels: 0.4 under a
// light of 2 becomes 0.8. The output's alpha is the texel's times that of u_color.
const char* const colorNormalTextureFrag3D = GE_LIGHT_VARYINGS GE_LIGHT_FRAGMENT_FUNCTIONS R"(
void main() {
    gl_FragColor = texture2D(GE_Texture0, v_texCoord) * u_color * lighting();
}
)";

// --- Particles (vertices in eye space).

const char* const particleVert3D = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    v_color = a_color;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = GE_PMatrix * a_position;
}
)";

// Two tints apply: v_color varies by vertex, u_color covers the whole draw. Alphas multiply, so
// 0.5 and 0.5 leave a quarter of the texel's. The varying is named v_color, so this source does
// not link with vertex sources that write v_fragmentColor.
const char* const particleTextureFrag3D = R"(
uniform vec4 u_color;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(GE_Texture0, v_texCoord) * v_color * u_color;
}
)";

// For particles without a texture: it samples nothing, so no texture has to be bound, and
// particleVert3D can be used unchanged.
const char* const particleColorFrag3D = R"(
uniform vec4 u_color;
varying vec4 v_color;
void main() {
    gl_FragColor = v_color * u_color;
}
)";

// --- Skybox: drawn at the far plane, looked up along the rotated position.

const char* const skyboxVert3D = R"(
attribute vec3 a_position;
uniform mat4 u_cameraRot;
varying vec3 v_reflect;
void main() {
    vec4 rotated = u_cameraRot * vec4(a_position, 1.0);
    v_reflect = rotated.xyz;
    gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
)";

// A cube map lookup uses only the direction of v_reflect, so the vector need not be normalised.
// The vertex stage sets z and w both to 1, which is window depth 1 under the default depth range;
// against a buffer cleared to 1, the depth test therefore has to accept equal values, as GL_LEQUAL
// does.
const char* const skyboxFrag3D = R"(
uniform samplerCube u_Env;
uniform vec4 u_color;
varying vec3 v_reflect;
void main() {
    gl_FragColor = textureCube(u_Env, v_reflect) * u_color;
}
)";

// --- Terrain: four detail maps blended by an alpha map, optionally light-mapped.

const char* const terrainVert3D = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
varying vec2 v_texCoord;
varying vec3 v_normal;
void main() {
    gl_Position = GE_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_normal = a_normal;
}
)";

// Without an alpha map the first texture is stretched once over the terrain and u_detailSize is
// ignored. With one, r, g and b weight the first three maps and 1 - a weights the fourth, so an
// alpha of 1 hides it; the weights are not normalised and should add up to 1, as (0.5, 0.5, 0, 1)
// does. v_normal is the untransformed vertex normal, so u_lightDir must be in the terrain's own
// space, of unit length and pointing away from the light. Slopes facing away get a negative
// factor, which a fixed-point colour buffer clamps to black. Output alpha is u_color's alone.
const char* const terrainFrag3D = R"(
uniform vec4 u_color;
uniform int u_has_alpha;
uniform int u_has_light_map;
uniform sampler2D u_alphaMap;
uniform sampler2D u_texture0;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
uniform sampler2D u_lightMap;
uniform float u_detailSize[4];
uniform vec3 u_lightDir;
varying vec2 v_texCoord;
varying vec3 v_normal;
void main() {
    vec4 lightColor = vec4(1.0);
    if (u_has_light_map > 0)
        lightColor = texture2D(u_lightMap, v_texCoord);
    float lightFactor = dot(-u_lightDir, normalize(v_normal));
    vec4 color;
    if (u_has_alpha <= 0) {
        color = texture2D(u_texture0, v_texCoord);
    } else {
        vec4 blend = texture2D(u_alphaMap, v_texCoord);
        color = texture2D(u_texture0, v_texCoord * u_detailSize[0]) * blend.r
              + texture2D(u_texture1, v_texCoord * u_detailSize[1]) * blend.g
              + texture2D(u_texture2, v_texCoord * u_detailSize[2]) * blend.b
              + texture2D(u_texture3, v_texCoord * u_detailSize[3]) * (1.0 - blend.a);
    }
    gl_FragColor = vec4(color.rgb * lightColor.rgb * lightFactor, 1.0) * u_color;
}
)";

// --- Camera clear: a full-screen quad at a given depth in an opaque colour.

const char* const cameraClearVert = R"(
uniform float depth;
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position.xy, depth, 1.0);
    v_texCoord = a_texCoord;
    v_color = vec4(a_color, 1.0);
}
)";

// Only the colour is written here; the depth comes from the vertex stage, where w is 1 and the
// uniform is therefore in clip range: -1 is near, 1 is far, and 0 gives window depth 0.5 under the
// default range. GL stores it only while the depth test and depth writes are both enabled.
const char* const cameraClearFrag = R"(
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

}  // namespace shaders
}  // namespace ge2d
