/*
 * Lays out text and draws it in one of two ways. A label with a font atlas turns its letters into
 * quads, with one batch node for an atlas page; a system font label has its whole text drawn into
 * one texture, shown by a sprite kept outside the child list. Most setters store a value and raise
 * _contentDirty or _systemFontDirty, and updateContent does the work later, when the label is
 * visited, measured or asked for a letter. LabelLetter nodes are made on request and write into
 * the quads the batches already hold, through the atlas index that updateQuads assigns.
 */
#include "text/Label.h"

#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "director/Director.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerCustom.h"
#include "core/files/FileUtils.h"
#include "core/util/Utf8.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/MatrixStack.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scene/SpriteBatchNode.h"
#include "text/FontAtlas.h"
#include "text/FontAtlasCache.h"

namespace ge2d {

// Carries the atlas being purged as its user data, so a label can tell whether the event concerns
// it. EVENT_RESET_FONTATLAS is answered by TrueType labels that have no atlas at that moment.
const char* const Label::EVENT_PURGE_FONTATLAS = "__ge_PURGE_FONTATLAS";
const char* const Label::EVENT_RESET_FONTATLAS = "__ge_RESET_FONTATLAS";

namespace {

constexpr int kBatchCapacity = 29;

// Scales the colour by its alpha when `modify` is set, for textures whose colours are already
// multiplied by alpha; alpha itself stays. The product is an int, so it cannot overflow, and the
// division rounds down: 200 at alpha 128 gives 25600 / 255 = 100.
Color4B premultiplied(Color4B color, bool modify) {
    if (modify) {
        color.r = static_cast<uint8_t>(color.r * color.a / 255);
        color.g = static_cast<uint8_t>(color.g * color.a / 255);
        color.b = static_cast<uint8_t>(color.b * color.a / 255);
    }
    return color;
}

// Shared tail of the create functions. `init` runs before autorelease, so a failed label can
// simply be deleted: once in the autorelease pool it would be released a second time. Null means
// either no memory or a refused font.
template <class Init>
Label* makeLabel(TextHAlignment h, TextVAlignment v, Init init) {
    auto* label = new (std::nothrow) Label(h, v);
    if (!label) return nullptr;
    if (!init(label)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

}  // namespace

// --- LabelLetter ---------------------------------------------------------------------------------

LabelLetter* LabelLetter::create() {
    auto* letter = new (std::nothrow) LabelLetter();
    if (!letter) return nullptr;
    if (!letter->init()) {
        delete letter;
        return nullptr;
    }
    letter->autorelease();
    return letter;
}

// Used by getLetter for a letter that has an image. The letter starts hidden because its picture
// is the quad in the label's batch; the letter changes that quad through updateTransform and
// updateColor.
LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    auto* letter = new (std::nothrow) LabelLetter();
    if (!letter) return nullptr;
    if (!letter->initWithTextureRectRotated(texture, rect, rotated)) {
        delete letter;
        return nullptr;
    }
    letter->setVisible(false);
    letter->autorelease();
    return letter;
}

// Takes over a quad the batch has already laid out and coloured. Clearing the dirty flags is what
// keeps the next updateTransform from computing the corners again and overwriting that quad.
void LabelLetter::adoptQuad(const V3F_C4B_T2F_Quad& quad) {
    _quad = quad;
    _recursiveDirty = false;
    setDirty(false);
}

// Writes the letter's corners into the batch's quad, and does so only while the letter is dirty,
// so untouched letters cost little. The corners are in the label's space, as are the other quads
// of the batch; the label's own transform is applied when the batch is drawn.
void LabelLetter::updateTransform() {
    if (isDirty()) {
        const Mat4& t = getNodeToParentTransform();
        float x1 = _offsetPosition.x, y1 = _offsetPosition.y;
        float x2 = x1 + _textureRect.size.width, y2 = y1 + _textureRect.size.height;
        if (_flippedX) std::swap(x1, x2);
        if (_flippedY) std::swap(y1, y2);
        const float* m = t.m;
        // Applies the two-dimensional part of the column-major matrix and takes z from the node. A
        // 10 x 20 letter with no offset, rotation or scale, moved by (5, 7), gets its bottom left
        // corner at (5, 7) and its top right at (15, 27).
        auto map = [&](float px, float py) {
            return Vec3(px * m[0] + py * m[4] + m[12], px * m[1] + py * m[5] + m[13], _positionZ);
        };
        _quad.bl.vertices = map(x1, y1);
        _quad.br.vertices = map(x2, y1);
        _quad.tl.vertices = map(x1, y2);
        _quad.tr.vertices = map(x2, y2);
        // An index of -1 marks a letter without a quad in the batch. It still loses its dirty
        // flag, so it needs a new change before it writes anything once it gets an index.
        if (_textureAtlas && _atlasIndex >= 0) _textureAtlas->updateQuad(_quad, _atlasIndex);
        _recursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

// A letter taken off its atlas (by a purge, or by updateLabelLetters for a character without an
// image) has nowhere to write and keeps its old vertex colours.
void LabelLetter::updateColor() {
    if (!_textureAtlas) return;
    const Color4B color =
        premultiplied(Color4B(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity),
                      _opacityModifyRGB);
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = color;
    if (_atlasIndex >= 0) _textureAtlas->updateQuad(_quad, _atlasIndex);
}

// --- creation ------------------------------------------------------------------------------------

Label* Label::create() {
    return makeLabel(TextHAlignment::LEFT, TextVAlignment::TOP, [](Label*) { return true; });
}

// The file is looked up first so that a missing one gets a message of its own; setTTFConfig logs a
// font that exists but cannot be used. Either case makes the whole creation return null. The text
// goes in last and is not laid out here.
Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    return makeLabel(hAlignment, vAlignment, [&](Label* label) {
        if (!FileUtils::getInstance()->isFileExist(fontFilePath)) {
            logMessage("LABEL: no font file \"%s\"", fontFilePath.c_str());
            return false;
        }
        if (!label->setTTFConfig(TTFConfig(fontFilePath, fontSize))) return false;
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
        return true;
    });
}

// A maxLineWidth of 0 sets no limit, and alignText then takes the path that does not wrap by
// words.
Label* Label::createWithTTFConfig(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment,
                                  int maxLineWidth) {
    return makeLabel(hAlignment, TextVAlignment::TOP, [&](Label* label) {
        if (!FileUtils::getInstance()->isFileExist(config.fontFilePath)) {
            logMessage("LABEL: no font file \"%s\"", config.fontFilePath.c_str());
            return false;
        }
        if (!label->setTTFConfig(config)) return false;
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setString(text);
        return true;
    });
}

// Creation does not check the font: the setters only record it, and the text is drawn at the first
// updateContent. Giving the defaults that reset() sets, "Helvetica" at 12, leaves _systemFontDirty
// clear, which does no harm since a new label is a system font label already.
Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    return makeLabel(hAlignment, vAlignment, [&](Label* label) {
        label->setSystemFontName(font);
        label->setSystemFontSize(fontSize);
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
        return true;
    });
}

Label* Label::createWithBMFont(const std::string& bmfontFilePath, const std::string& text,
                               TextHAlignment hAlignment, int maxLineWidth, const Vec2& imageOffset) {
    return makeLabel(hAlignment, TextVAlignment::TOP, [&](Label* label) {
        if (!label->setBMFontFilePath(bmfontFilePath, imageOffset)) return false;
        if (label->_labelWidth == 0) label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setString(text);
        return true;
    });
}

// The label comes back without text; the caller sets it with setString.
Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startCharMap) {
    return makeLabel(TextHAlignment::LEFT, TextVAlignment::TOP, [&](Label* label) {
        return label->setCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
    });
}

Label* Label::createWithCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    return makeLabel(TextHAlignment::LEFT, TextVAlignment::TOP, [&](Label* label) {
        return label->setCharMapWithTexture(texture, itemWidth, itemHeight, startCharMap);
    });
}

Label* Label::createWithCharMapPlist(const std::string& plistFile) {
    return makeLabel(TextHAlignment::LEFT, TextVAlignment::TOP,
                     [&](Label* label) { return label->setCharMapFromPlist(plistFile); });
}

// reset() gives every setting its default, alignment included, so the two arguments must be stored
// after it.
Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    reset();
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;

    // Drops the atlas when it is the one being purged. The letters are cut loose first, because
    // their textures and texture atlases belong to the pages and batches that are released next.
    _purgeTextureListener = EventListenerCustom::create(EVENT_PURGE_FONTATLAS, [this](EventCustom* event) {
        if (!_fontAtlas || _currentLabelType != LabelType::TTF || event->getUserData() != _fontAtlas) return;
        for (auto& entry : _letters) {
            entry.second->setTexture(nullptr);
            entry.second->setTextureAtlas(nullptr);
        }
        // The pointer goes with the reference: the atlas may be freed before the reset.
        releaseFontAtlasAndBatches();
        // Makes the next updateContent build the atlas again from _fontConfig, even if no reset
        // event follows.
        _contentDirty = true;
    });
    // Only a TrueType label without an atlas answers. One that was laid out between the two events
    // has rebuilt its atlas in updateContent and is skipped.
    _resetTextureListener = EventListenerCustom::create(EVENT_RESET_FONTATLAS, [this](EventCustom*) {
        if (_fontAtlas || _currentLabelType != LabelType::TTF) return;
        setTTFConfig(TTFConfig(_fontConfig));
        std::vector<int> indices;
        for (auto& entry : _letters) indices.push_back(entry.first);
        for (auto& entry : _letters) entry.second->removeFromParentAndCleanup(true);
        _letters.clear();
        for (int index : indices) getLetter(index);
    });
    // Both callbacks capture `this`, so the destructor has to take the listeners off again before
    // the label's memory goes.
    if (_eventDispatcher) {
        _eventDispatcher->addListenerWithFixedPriority(_purgeTextureListener, 1);
        _eventDispatcher->addListenerWithFixedPriority(_resetTextureListener, 2);
    }
}

// Letters point into the texture atlases of the batches, so with an atlas present the children go
// before the batches do. The later release of _reusedLetter serves a label that has the sprite but
// no atlas; after the first branch the pointer is null and the release does nothing.
Label::~Label() {
    if (_fontAtlas) {
        Node::removeAllChildrenWithCleanup(true);
        _letters.clear();
        GE_SAFE_RELEASE_NULL(_reusedLetter);
        releaseFontAtlasAndBatches();
    }
    GE_SAFE_RELEASE_NULL(_reusedLetter);
    if (_eventDispatcher) {
        _eventDispatcher->removeListener(_purgeTextureListener);
        _eventDispatcher->removeListener(_resetTextureListener);
    }
    GE_SAFE_RELEASE_NULL(_textSprite);
    GE_SAFE_RELEASE_NULL(_shadowNode);
}

// Gives back the one reference the label holds on its atlas. The batches go first, since they draw
// from the atlas's pages, and the pointer is cleared so that a second call does not release the
// reference twice.
void Label::releaseFontAtlasAndBatches() {
    _batchNodes.clear();
    if (_fontAtlas) FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
}

// Returns the label to an empty system font label. It runs at construction and whenever a font
// cannot be loaded, so a failed font change also loses the text, the effects, the dimensions and
// all children, including ones the caller added. Letters and children go before the batches they
// point into.
void Label::reset() {
    GE_SAFE_RELEASE_NULL(_textSprite);
    GE_SAFE_RELEASE_NULL(_shadowNode);
    Node::removeAllChildrenWithCleanup(true);
    GE_SAFE_RELEASE_NULL(_reusedLetter);
    _letters.clear();
    _lettersInfo.clear();
    releaseFontAtlasAndBatches();

    _currentLabelType = LabelType::STRING_TEXTURE;
    _currLabelEffect = LabelEffect::NORMAL;
    _contentDirty = false;
    _numberOfLines = 0;
    _lengthOfString = 0;
    _utf16Text.clear();
    _utf8Text.clear();
    _fontConfig = TTFConfig();
    _outlineSize = 0.0f;
    _bmFontPath.clear();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    _horizontalKernings.clear();
    _lineHeight = _lineSpacing = _maxLineWidth = 0.0f;
    _labelDimensions = Size::ZERO;
    _labelWidth = _labelHeight = 0.0f;
    _hAlignment = TextHAlignment::LEFT;
    _vAlignment = TextVAlignment::TOP;
    _effectColorF = Color4F(0, 0, 0, 1);
    _textColor = Color4B(255, 255, 255, 255);
    _textColorF = Color4F(1, 1, 1, 1);
    setColor(Color3B::WHITE);
    _shadowDirty = _shadowEnabled = _useDistanceField = _useA8Shader = false;
    _blendFuncDirty = false;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _isOpacityModifyRGB = false;
}

// --- fonts ---------------------------------------------------------------------------------------

bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
    const TTFConfig config = ttfConfig;  // the argument may be our own config
    // The atlas comes with a reference for this label, which setFontAtlas takes over. It is
    // fetched before anything is changed, so the label is touched only once the outcome is known.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
    if (!atlas) {
        logMessage("LABEL: cannot use font \"%s\" at %g", config.fontFilePath.c_str(),
                   static_cast<double>(config.fontSize));
        reset();
        return false;
    }
    _systemFontDirty = false;
    // Set before setFontAtlas, which looks at the type: for other types it clears the effect and
    // picks the shader itself, while for TrueType that is left to the lines below.
    _currentLabelType = LabelType::TTF;
    setFontAtlas(atlas, config.distanceFieldEnabled, true);
    _fontConfig = config;
    // An outline and a distance field exclude each other, and the outline wins: the stored config
    // loses its distance field flag and the outline shader is chosen. Without an outline the
    // effect falls back to NORMAL, so a glow ends here and enableGlow has to set it again after
    // its call.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
    } else {
        _currLabelEffect = LabelEffect::NORMAL;
    }
    updateShaderProgram();
    return true;
}

// Common end of the bitmap font and character map setters; takes over the reference that came with
// the atlas. The type must be stored before setFontAtlas, which chooses the shader by it. A null
// atlas resets the whole label.
bool Label::applyAtlas(FontAtlas* atlas, LabelType type) {
    if (!atlas) {
        reset();
        return false;
    }
    _currentLabelType = type;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset);
    if (!atlas) {
        reset();
        return false;
    }
    _bmFontPath = bmfontFilePath;
    return applyAtlas(atlas, LabelType::BMFONT);
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    return applyAtlas(
        FontAtlasCache::getFontAtlasCharMapFromFile(charMapFile, itemWidth, itemHeight, startCharMap),
        LabelType::CHARMAP);
}

bool Label::setCharMapWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    return applyAtlas(
        FontAtlasCache::getFontAtlasCharMapFromTexture(texture, itemWidth, itemHeight, startCharMap),
        LabelType::CHARMAP);
}

bool Label::setCharMapFromPlist(const std::string& plistFile) {
    return applyAtlas(FontAtlasCache::getFontAtlasCharMapFromPlist(plistFile), LabelType::CHARMAP);
}

// Changing the name turns any label into a system font label: at the next update the dirty flag
// makes updateContent drop the atlas. Setting the name already stored does nothing, so it does not
// switch a label that has an atlas. setSystemFontSize works the same way.
void Label::setSystemFontName(const std::string& systemFont) {
    if (systemFont == _systemFont) return;
    _systemFont = systemFont;
    _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize) {
    if (fontSize == _systemFontSize) return;
    _systemFontSize = fontSize;
    _systemFontDirty = true;
}

// Takes ownership of one reference to `atlas`. When the label already holds that atlas the extra
// reference is given back at once, and the batches, the layout and the shader flags stay as they
// are.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    if (atlas == _fontAtlas) {
        FontAtlasCache::releaseFontAtlas(atlas);
        return;
    }
    releaseFontAtlasAndBatches();
    _fontAtlas = atlas;
    // One sprite serves as a stamp for all letters: updateQuads gives it each letter's rectangle
    // and position and copies its quad into a batch. It has no parent to keep it alive, hence the
    // retain. Its anchor is the top left corner, the point updateQuads computes for a letter.
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
        _reusedLetter->retain();
        _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
    }
    if (_fontAtlas) {
        // A new atlas brings its own line height, which replaces one set earlier with
        // setLineHeight.
        _lineHeight = _fontAtlas->getLineHeight();
        _contentDirty = true;
    }
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    if (_currentLabelType != LabelType::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

// Picks the shader for the current effect and flags, and must run after any change to them. A
// plain bitmap font or character map label goes out as a quad command and takes the program
// without MVP; with a shadow it is drawn by onDraw, which sets the matrix itself and so needs a
// program that applies one. A glow without a distance field finds no name and keeps the current
// program.
void Label::updateShaderProgram() {
    const char* name = nullptr;
    bool effectUniform = false, textUniform = true;
    switch (_currLabelEffect) {
        case LabelEffect::NORMAL:
            if (_useDistanceField)
                name = programkeys::LABEL_DISTANCEFIELD_NORMAL;
            else if (_useA8Shader)
                name = programkeys::LABEL_NORMAL;
            else if (_shadowEnabled)
                name = programkeys::POSITION_TEXTURE_COLOR;
            else
                name = programkeys::POSITION_TEXTURE_COLOR_NO_MVP;
            break;
        case LabelEffect::OUTLINE:
            name = programkeys::LABEL_OUTLINE;
            effectUniform = true;
            break;
        case LabelEffect::GLOW:
            if (_useDistanceField) {
                name = programkeys::LABEL_DISTANCEFIELD_GLOW;
                effectUniform = true;
            }
            break;
        default:
            textUniform = false;
            break;
    }
    if (name) setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(name));
    GLProgram* program = getGLProgram();
    if (!program) return;
    // Uniform locations belong to one program, so they are read again whenever the program may
    // have changed; onDraw uses the stored values.
    if (effectUniform) _uniformEffectColor = program->getUniformLocation("u_effectColor");
    if (textUniform) _uniformTextColor = program->getUniformLocation("u_textColor");
}

// --- text and settings ------------------------------------------------------------------------------

void Label::setString(const std::string& text) {
    if (text == _utf8Text) return;
    std::u16string utf16;
    if (!utf8ToUtf16(text, utf16)) {
        logMessage("LABEL: text is not valid UTF-8; the label keeps \"%.40s\"", _utf8Text.c_str());
        return;
    }
    _utf8Text = text;
    _utf16Text = std::move(utf16);
    _contentDirty = true;
}

// Counts UTF-16 units, not characters: a character beyond U+FFFF, such as U+1F600, counts as two.
int Label::getStringLength() {
    _lengthOfString = static_cast<int>(_utf16Text.length());
    return _lengthOfString;
}

int Label::getStringNumLines() {
    if (_contentDirty || _systemFontDirty) updateContent();
    return _numberOfLines;
}

// A system font label has this colour drawn into its texture and must be drawn anew. A TrueType
// label passes it to the shader in onDraw, so storing it is enough.
void Label::setTextColor(const Color4B& color) {
    if (_currentLabelType == LabelType::STRING_TEXTURE && !(_textColor == color)) _contentDirty = true;
    _textColor = color;
    _textColorF = Color4F(color);
}

// The width is also the wrapping limit, and while it is not 0 setMaxLineWidth is ignored: after
// setDimensions(200, 0) a setMaxLineWidth(100) changes nothing. Going back to a width of 0 also
// clears the limit, so it has to be set again afterwards.
void Label::setDimensions(float width, float height) {
    if (width == _labelWidth && height == _labelHeight) return;
    _labelWidth = width;
    _labelHeight = height;
    _labelDimensions = Size(width, height);
    _maxLineWidth = width;
    _contentDirty = true;
}

void Label::setMaxLineWidth(float maxLineWidth) {
    if (_labelWidth == 0 && _maxLineWidth != maxLineWidth) {
        _maxLineWidth = maxLineWidth;
        _contentDirty = true;
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment == _hAlignment && vAlignment == _vAlignment) return;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

void Label::setLineHeight(float height) {
    if (_lineHeight == height) return;
    _lineHeight = height;
    _contentDirty = true;
}

void Label::setLineSpacing(float spacing) {
    if (_lineSpacing == spacing) return;
    _lineSpacing = spacing;
    _contentDirty = true;
}

// The dirty flag remembers that a caller chose the function, so that system font sprites made
// later take it instead of keeping their own.
void Label::setBlendFunc(const BlendFunc& blendFunc) {
    _blendFunc = blendFunc;
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode) _shadowNode->setBlendFunc(blendFunc);
    }
}

// Goes through the ordinary setters, so values that do not change cause no new layout. Stroke and
// shadow are only ever switched on here: a definition without them leaves the label's present ones
// in place.
void Label::setFontDefinition(const FontDefinition& textDefinition) {
    setSystemFontName(textDefinition._fontName);
    setSystemFontSize(static_cast<float>(textDefinition._fontSize));
    setAlignment(textDefinition._alignment, textDefinition._vertAlignment);
    setDimensions(textDefinition._dimensions.width, textDefinition._dimensions.height);
    const Color3B& fill = textDefinition._fontFillColor;
    setTextColor(Color4B(fill.r, fill.g, fill.b, textDefinition._fontAlpha));
    const FontStroke& stroke = textDefinition._stroke;
    if (stroke._strokeEnabled && stroke._strokeSize > 0)
        enableOutline(
            Color4B(stroke._strokeColor.r, stroke._strokeColor.g, stroke._strokeColor.b, stroke._strokeAlpha),
            static_cast<int>(stroke._strokeSize));
    const FontShadow& shadow = textDefinition._shadow;
    // The definition gives the shadow an opacity and no colour, so it is black; an opacity of 0.5
    // becomes alpha 127, rounded down.
    if (shadow._shadowEnabled)
        enableShadow(Color4B(0, 0, 0, static_cast<uint8_t>(255 * shadow._shadowOpacity)),
                     shadow._shadowOffset, static_cast<int>(shadow._shadowBlur));
}

// Describes the label for the system font renderer. The shadow is reported as off because the
// label draws it with a sprite of its own, and the size loses its fraction: 12.7 becomes 12. A
// stroke is given only for an outline with a size above 0.
FontDefinition Label::getFontDefinition() const {
    FontDefinition def;
    def._fontName = _systemFont;
    def._fontSize = static_cast<int>(_systemFontSize);
    def._alignment = _hAlignment;
    def._vertAlignment = _vAlignment;
    def._dimensions = Size(_labelWidth, _labelHeight);
    def._fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    def._fontAlpha = _textColor.a;
    def._shadow._shadowEnabled = false;
    if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0) {
        def._stroke._strokeEnabled = true;
        def._stroke._strokeSize = _outlineSize;
        def._stroke._strokeColor =
            Color3B(static_cast<uint8_t>(_effectColorF.r * 255), static_cast<uint8_t>(_effectColorF.g * 255),
                    static_cast<uint8_t>(_effectColorF.b * 255));
        def._stroke._strokeAlpha = static_cast<uint8_t>(_effectColorF.a * 255);
    }
    return def;
}

// --- effects ------------------------------------------------------------------------------------------

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int /*blurRadius*/) {
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowOffset = offset;
    const Color3B color3(shadowColor.r, shadowColor.g, shadowColor.b);
    // Compared before the new colour is stored. The colour is part of the shadow's texture, so a
    // new one needs a new sprite, while a new offset only moves the present one.
    const bool colourChanged = !(color3 == _shadowColor3B) || shadowColor.a != _shadowOpacity;
    _shadowColor3B = color3;
    _shadowOpacity = shadowColor.a;
    if (!_systemFontDirty && !_contentDirty && _textSprite) {
        if (_shadowNode) {
            if (colourChanged) {
                GE_SAFE_RELEASE_NULL(_shadowNode);
                createShadowSpriteForSystemFont(getFontDefinition());
            } else {
                _shadowNode->setPosition(Vec2(offset.width, offset.height));
            }
        } else {
            createShadowSpriteForSystemFont(getFontDefinition());
        }
    }
    _shadowColor4F = Color4F(shadowColor);
    // With a shadow these labels leave the quad command for onDraw, which passes the matrix to the
    // shader, so they need the program that applies it.
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP)
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR));
}

// A size of 0 is accepted only while an outline is on. On a TrueType label it then changes just
// the colour; on a system font label it stores size 0, and getFontDefinition reports no stroke.
void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    if (!(outlineSize > 0 || _currLabelEffect == LabelEffect::OUTLINE)) return;
    const Color4F color(outlineColor);
    if (_currentLabelType == LabelType::TTF) {
        _effectColorF = color;
        // For TrueType the outline is part of the glyph images, so another size means another
        // atlas. A colour change alone needs neither atlas nor layout: onDraw passes it to the
        // shader.
        if (outlineSize > 0 && _fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
    } else if (!(_effectColorF == color) || _outlineSize != static_cast<float>(outlineSize)) {
        _effectColorF = color;
        _outlineSize = static_cast<float>(outlineSize);
        _currLabelEffect = LabelEffect::OUTLINE;
        _contentDirty = true;
    }
}

// The glow shader needs a distance field atlas, so one is loaded if the label has none. The
// outline size is set to 0 because setTTFConfig would otherwise switch the distance field off
// again. The effect is set after that call, which leaves it at NORMAL.
void Label::enableGlow(const Color4B& glowColor) {
    if (_currentLabelType != LabelType::TTF) return;
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        config.distanceFieldEnabled = true;
        config.outlineSize = 0;
        setTTFConfig(config);
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColorF = Color4F(glowColor);
    updateShaderProgram();
}

void Label::disableAllEffects() {
    disableEffect(LabelEffect::GLOW);
    disableEffect(LabelEffect::OUTLINE);
    disableEffect(LabelEffect::SHADOW);
}

// Undoes one effect if it is on. An outline is part of the images, so a TrueType label loads an
// atlas without it and the text is laid out again. A shadow is drawn separately and is just left
// out. Ending a glow changes only the shader and keeps the distance field atlas.
void Label::disableEffect(LabelEffect effect) {
    switch (effect) {
        case LabelEffect::OUTLINE:
            if (_currLabelEffect == LabelEffect::OUTLINE) {
                if (_currentLabelType == LabelType::TTF) {
                    TTFConfig config = _fontConfig;
                    config.outlineSize = 0;
                    setTTFConfig(config);
                }
                _currLabelEffect = LabelEffect::NORMAL;
                _contentDirty = true;
            }
            break;
        case LabelEffect::SHADOW:
            if (_shadowEnabled) {
                _shadowEnabled = false;
                GE_SAFE_RELEASE_NULL(_shadowNode);
                // The quad command's renderer-side transform needs the program without MVP back.
                if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP)
                    updateShaderProgram();
            }
            break;
        case LabelEffect::GLOW:
            if (_currLabelEffect == LabelEffect::GLOW) {
                _currLabelEffect = LabelEffect::NORMAL;
                updateShaderProgram();
            }
            break;
        case LabelEffect::ALL:
            disableEffect(LabelEffect::SHADOW);
            disableEffect(LabelEffect::GLOW);
            disableEffect(LabelEffect::OUTLINE);
            break;
        default:
            break;
    }
}

// --- content ------------------------------------------------------------------------------------------

void Label::computeHorizontalKernings(const std::u16string& text) {
    _horizontalKernings.clear();
    if (_fontAtlas && _fontAtlas->getFont())
        _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForTextUTF16(text);
}

// Brings the label up to date with all pending changes. With an atlas the text becomes quads
// through alignText; without one it is drawn into a texture for _textSprite. Both sprites are
// dropped first in either case, so a label that changed from system font to atlas does not go on
// showing its old sprite.
void Label::updateContent() {
    // A system font setting made after an atlas was chosen wins: the atlas goes, and the code
    // below takes the system font path.
    if (_systemFontDirty) {
        if (_fontAtlas) {
            releaseFontAtlasAndBatches();
            _currentLabelType = LabelType::STRING_TEXTURE;
        }
        _systemFontDirty = false;
    }
    GE_SAFE_RELEASE_NULL(_textSprite);
    GE_SAFE_RELEASE_NULL(_shadowNode);
    // A purged TrueType atlas is built again from the kept config.
    if (!_fontAtlas && _currentLabelType == LabelType::TTF && !_fontConfig.fontFilePath.empty())
        setTTFConfig(TTFConfig(_fontConfig));

    if (_fontAtlas) {
        std::u16string utf16;
        if (utf8ToUtf16(_utf8Text, utf16)) _utf16Text = std::move(utf16);
        computeHorizontalKernings(_utf16Text);
        alignText();
    } else {
        const FontDefinition fontDef = getFontDefinition();
        createSpriteForSystemFont(fontDef);
        // The shadow comes second: it needs _textSprite and may share its texture.
        if (_shadowEnabled) createShadowSpriteForSystemFont(fontDef);
    }
    // Cleared last, because setTTFConfig above raises the flag again through setFontAtlas.
    _contentDirty = false;
}

void Label::alignText() {
    // The batches keep the quads of the previous text here. They are not shown, since drawSelf
    // does not call draw for an empty text.
    if (!_fontAtlas || _utf16Text.empty()) {
        setContentSize(Size::ZERO);
        return;
    }
    // Preparing the characters can add pages to the atlas, so the pages are looked at only
    // afterwards.
    _fontAtlas->prepareLetterDefinitions(_utf16Text);
    const auto& pages = _fontAtlas->getTextures();
    // Adds a batch for each page that has none yet, so that a position in _batchNodes is also the
    // page's number, the textureID of a letter definition. With one batch and pages 0 and 1, the
    // loop starts at page 1, adds its batch and stops at 2. It must stop at a gap, or later
    // batches would stand at wrong numbers.
    for (auto page = static_cast<int64_t>(_batchNodes.size());; ++page) {
        auto it = pages.find(page);
        if (it == pages.end() || !it->second) break;
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(it->second, kBatchCapacity);
        if (!batch) break;
        // The label takes the opacity mode and blend function of the newest batch, so its vertex
        // colours fit the page's texture.
        _isOpacityModifyRGB = batch->getTexture()->hasPremultipliedAlpha();
        _blendFunc = batch->getBlendFunc();
        batch->setAnchorPoint(Vec2(0.0f, 1.0f));
        batch->setPosition(Vec2::ZERO);
        _batchNodes.pushBack(batch);
    }
    if (_batchNodes.empty()) return;
    _reusedLetter->setBatchNode(_batchNodes.at(0));

    _lengthOfString = 0;
    _textDesiredHeight = 0;
    _linesWidth.clear();
    if (_maxLineWidth > 0)
        multilineTextWrapByWord();
    else
        multilineTextWrapByChar();
    computeAlignmentOffset();
    // The order matters: updateQuads assigns the atlas indices, updateLabelLetters hands them to
    // the existing letters, and updateColor then colours the new quads.
    updateQuads();
    updateLabelLetters();
    updateColor();
}

// Fills the batches again from _lettersInfo. Each visible letter is appended to the batch of its
// page, and its place there is kept in atlasIndex; -1 means the letter has no quad, because it is
// invalid, unknown to the atlas, empty or clipped away.
void Label::updateQuads() {
    for (SpriteBatchNode* batch : _batchNodes) batch->getTextureAtlas()->removeAllQuads();
    const auto& definitions = _fontAtlas->getLetterDefinitions();
    for (int ctr = 0; ctr < _lengthOfString; ++ctr) {
        LetterInfo& info = _lettersInfo[ctr];
        info.atlasIndex = -1;
        if (!info.valid) continue;
        auto it = definitions.find(info.utf16Char);
        if (it == definitions.end()) continue;
        const FontLetterDefinition& def = it->second;
        if (def.textureID < 0 || def.textureID >= static_cast<int>(_batchNodes.size())) continue;
        _reusedRect = Rect(def.U, def.V, def.width, def.height);
        // The letter's top edge, with y pointing up; the rectangle in the texture runs downwards.
        // That is why clipping at the top also moves the rectangle's origin, while clipping at the
        // bottom only shortens it.
        float py = info.positionY + _letterOffsetY;
        if (_labelHeight > 0) {
            // With the box's top at 100, a letter 20 high whose top is at 104 loses 4 rows: its
            // rectangle starts 4 lower and is 16 high, and its top becomes 100.
            if (py > _tailoredTopY) {
                const float clipTop = py - _tailoredTopY;
                _reusedRect.origin.y += clipTop;
                _reusedRect.size.height -= clipTop;
                py -= clipTop;
            }
            // With the box's bottom at 0, a letter 20 high whose top is at 10 keeps its upper 10
            // rows. One whose top lies below the box gets height 0 and no quad.
            if (py - def.height < _tailoredBottomY)
                _reusedRect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
        }
        if (_reusedRect.size.width > 0 && _reusedRect.size.height > 0) {
            _reusedLetter->setTextureRectRotated(_reusedRect, false, _reusedRect.size);
            _reusedLetter->setPosition(Vec2(info.positionX + _linesOffsetX[info.lineIndex], py));
            SpriteBatchNode* batch = _batchNodes.at(def.textureID);
            // The current number of quads is the next free place, so letters stand in their batch
            // in text order without gaps.
            const ssize_t index = batch->getTextureAtlas()->getTotalQuads();
            info.atlasIndex = static_cast<int>(index);
            batch->insertQuadFromSprite(_reusedLetter, index);
        }
    }
}

// Fits the letter nodes handed out earlier to the new layout. A node keeps its index in the text,
// not its character: after "abc" becomes "xbc", letter 0 shows x. Nodes beyond the new end are
// removed.
void Label::updateLabelLetters() {
    if (_letters.empty()) return;
    const auto& definitions = _fontAtlas->getLetterDefinitions();
    for (auto it = _letters.begin(); it != _letters.end();) {
        const int index = it->first;
        LabelLetter* letter = it->second;
        if (index >= _lengthOfString) {
            // Calls the Node version on purpose: Label::removeChild would erase the entry from
            // _letters and leave this loop's iterator invalid. The entry is erased on the next
            // line instead.
            Node::removeChild(letter, true);
            it = _letters.erase(it);
            continue;
        }
        const LetterInfo& info = _lettersInfo[index];
        auto def = definitions.find(info.utf16Char);
        if (def == definitions.end() || !info.valid) {
            // The node stays a child, so a caller's pointer to it remains good, but without an
            // atlas it writes no quad.
            letter->setTextureAtlas(nullptr);
            ++it;
            continue;
        }
        const FontLetterDefinition& d = def->second;
        letter->setTexture(_fontAtlas->getTexture(d.textureID));
        if (d.width > 0 && d.height > 0 && info.atlasIndex >= 0 &&
            d.textureID < static_cast<int>(_batchNodes.size())) {
            letter->setTextureRectRotated(Rect(d.U, d.V, d.width, d.height), false, Size(d.width, d.height));
            letter->setTextureAtlas(_batchNodes.at(d.textureID)->getTextureAtlas());
            letter->setAtlasIndex(info.atlasIndex);
        } else {
            letter->setTextureAtlas(nullptr);
        }
        // A letter node is placed by its centre, whereas _lettersInfo holds the top left corner: x
        // 10 and width 8 put the node at 14, and y 30 and height 20 put it at 20, before the
        // offsets.
        letter->setPosition(Vec2(info.positionX + d.width / 2 + _linesOffsetX[info.lineIndex],
                                 _letterOffsetY + info.positionY - d.height / 2));
        ++it;
    }
}

// Writes the label's displayed colour straight into the quads of all batches, replacing any colour
// a single letter had put there. The text colour is separate and reaches a TrueType label's shader
// as a uniform.
void Label::updateColor() {
    if (_batchNodes.empty()) return;
    const Color4B color =
        premultiplied(Color4B(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity),
                      _isOpacityModifyRGB);
    for (SpriteBatchNode* batch : _batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        const ssize_t count = atlas->getTotalQuads();
        if (count == 0) continue;
        V3F_C4B_T2F_Quad* quads = atlas->getQuads();
        for (ssize_t i = 0; i < count; ++i)
            quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = color;
    }
}

// --- letters ---------------------------------------------------------------------------------------

LabelLetter* Label::getLetter(int letterIndex) {
    if (_systemFontDirty || _currentLabelType == LabelType::STRING_TEXTURE) return nullptr;
    if (_contentDirty) updateContent();
    if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString) return nullptr;
    const LetterInfo& info = _lettersInfo[letterIndex];
    if (!info.valid) return nullptr;
    auto found = _letters.find(letterIndex);
    if (found != _letters.end()) return found->second;

    FontLetterDefinition def;
    auto it = _fontAtlas->getLetterDefinitions().find(info.utf16Char);
    if (it != _fontAtlas->getLetterDefinitions().end()) def = it->second;
    LabelLetter* letter = nullptr;
    if (def.width <= 0 || def.height <= 0 || info.atlasIndex < 0 ||
        def.textureID >= static_cast<int>(_batchNodes.size())) {
        // A letter with no image, such as one of zero width, still gets a node, though one with no
        // atlas or quad.
        letter = LabelLetter::create();
    } else {
        letter = LabelLetter::createWithTexture(_fontAtlas->getTexture(def.textureID),
                                                Rect(def.U, def.V, def.width, def.height));
        if (letter) {
            TextureAtlas* atlas = _batchNodes.at(def.textureID)->getTextureAtlas();
            letter->setTextureAtlas(atlas);
            letter->setAtlasIndex(info.atlasIndex);
            letter->setPosition(Vec2(info.positionX + def.width / 2 + _linesOffsetX[info.lineIndex],
                                     _letterOffsetY + info.positionY - def.height / 2));
            letter->setOpacity(_realOpacity);
            // The batch already holds this letter's quad: take it, so nothing moves or
            // changes colour until the caller touches the letter.
            if (info.atlasIndex < atlas->getTotalQuads())
                letter->adoptQuad(atlas->getQuads()[info.atlasIndex]);
        }
    }
    if (!letter) return nullptr;
    // The child list owns the letter; _letters is an index into it. Both removal functions below
    // therefore keep the map in step with the children.
    Node::addChild(letter);
    _letters[letterIndex] = letter;
    return letter;
}

// Gives the letter's box in the label's space, with the origin at the bottom left, and makes no
// letter node. It is the whole glyph box, not cut by the label's dimensions. With the top at 30
// and a height of 20 the box starts at y 10.
bool Label::getLetterRect(int letterIndex, Rect& rect) {
    if (_contentDirty || _systemFontDirty) updateContent();
    if (!_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString) return false;
    const LetterInfo& info = _lettersInfo[letterIndex];
    if (!info.valid) return false;
    FontLetterDefinition def;
    if (!_fontAtlas->getLetterDefinitionForChar(info.utf16Char, def)) return false;
    const float top = info.positionY + _letterOffsetY;
    rect = Rect(info.positionX + _linesOffsetX[info.lineIndex], top - def.height, def.width, def.height);
    return true;
}

// --- node overrides ---------------------------------------------------------------------------------

std::string Label::getDescription() const {
    return "<Label | Tag = " + std::to_string(_tag) + ", Label = >" + _utf8Text;
}

// The system font sprites are not children, so nothing reaches them through the tree. The z order,
// opacity, colour and camera mask are passed on by hand here and in the functions below.
void Label::setGlobalZOrder(float globalZOrder) {
    Node::setGlobalZOrder(globalZOrder);
    if (_textSprite) {
        _textSprite->setGlobalZOrder(globalZOrder);
        if (_shadowNode) _shadowNode->setGlobalZOrder(globalZOrder);
    }
}

// The size is known only after the layout, so a pending one is done now, even from a const call.
// Asking for the size after every small change therefore costs a layout each time.
const Size& Label::getContentSize() const {
    if (_systemFontDirty || _contentDirty) const_cast<Label*>(this)->updateContent();
    return Node::getContentSize();
}

Rect Label::getBoundingBox() const {
    if (_systemFontDirty || _contentDirty) const_cast<Label*>(this)->updateContent();
    return Node::getBoundingBox();
}

// The map entry goes first: removing the child can free the letter, and a later getLetter or
// layout would then use a dead pointer.
void Label::removeChild(Node* child, bool cleanup) {
    for (auto it = _letters.begin(); it != _letters.end(); ++it) {
        if (it->second == child) {
            _letters.erase(it);
            break;
        }
    }
    Node::removeChild(child, cleanup);
}

void Label::removeAllChildrenWithCleanup(bool cleanup) {
    Node::removeAllChildrenWithCleanup(cleanup);
    _letters.clear();
}

// The base call comes first because it works out _displayedOpacity, the value passed on to the
// sprites and letters. updateDisplayedColor follows the same order.
void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    if (_textSprite) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode) _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
    for (auto& entry : _letters) entry.second->updateDisplayedOpacity(_displayedOpacity);
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
        if (_shadowNode) _shadowNode->updateDisplayedColor(_displayedColor);
    }
    for (auto& entry : _letters) entry.second->updateDisplayedColor(_displayedColor);
}

// Quad colours depend on this mode, so they are written again at once. With premultiplied colours
// white at alpha 128 is stored as 128, 128, 128, and otherwise as 255, 255, 255.
void Label::setOpacityModifyRGB(bool isOpacityModifyRGB) {
    if (isOpacityModifyRGB == _isOpacityModifyRGB) return;
    _isOpacityModifyRGB = isOpacityModifyRGB;
    updateColor();
}

void Label::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (_textSprite) _textSprite->setCameraMask(mask, applyChildren);
    if (_shadowNode) _shadowNode->setCameraMask(mask, applyChildren);
}

// --- system font -----------------------------------------------------------------------------------

void Label::createSpriteForSystemFont(const FontDefinition& fontDef) {
    _currentLabelType = LabelType::STRING_TEXTURE;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return;
    if (!texture->initWithString(_utf8Text.c_str(), fontDef)) {
        texture->release();
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite = Sprite::createWithTexture(texture);
    // Drops the creation reference; the sprite holds the texture from here on.
    texture->release();
    if (!_textSprite) return;
    _textSprite->setCameraMask(getCameraMask());
    _textSprite->setGlobalZOrder(getGlobalZOrder());
    // Puts the sprite's bottom left corner on the label's origin, so that sprite and label cover
    // the same box.
    _textSprite->setAnchorPoint(Vec2::ZERO);
    setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty) _textSprite->setBlendFunc(_blendFunc);
    // The sprite comes autoreleased and gets no parent, so the label has to hold it. The
    // destructor, reset and updateContent release it.
    _textSprite->retain();
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

// Makes the sprite drawn beneath the text. Callers must have released the old _shadowNode, whose
// pointer is overwritten. Does nothing without a text sprite.
void Label::createShadowSpriteForSystemFont(const FontDefinition& fontDef) {
    if (!_textSprite) return;
    // Without a stroke, and with the same colour and alpha, the shadow would be the same picture
    // as the text, so it shares the texture. Otherwise the text is drawn a second time, its stroke
    // in the shadow's colour too.
    if (!fontDef._stroke._strokeEnabled && fontDef._fontFillColor == _shadowColor3B &&
        fontDef._fontAlpha == _shadowOpacity) {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    } else {
        FontDefinition shadowDef = fontDef;
        shadowDef._fontFillColor = _shadowColor3B;
        shadowDef._fontAlpha = _shadowOpacity;
        shadowDef._stroke._strokeColor = _shadowColor3B;
        shadowDef._stroke._strokeAlpha = _shadowOpacity;
        auto* texture = new (std::nothrow) Texture2D();
        if (!texture) return;
        if (texture->initWithString(_utf8Text.c_str(), shadowDef))
            _shadowNode = Sprite::createWithTexture(texture);
        texture->release();
    }
    if (!_shadowNode) return;
    if (_blendFuncDirty) _shadowNode->setBlendFunc(_blendFunc);
    _shadowNode->setCameraMask(getCameraMask());
    _shadowNode->setGlobalZOrder(getGlobalZOrder());
    _shadowNode->setAnchorPoint(Vec2::ZERO);
    _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
    _shadowNode->retain();
    _shadowNode->updateDisplayedColor(_displayedColor);
    _shadowNode->updateDisplayedOpacity(_displayedOpacity);
}

// --- drawing ----------------------------------------------------------------------------------------

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // An empty label with children must still go on, since the children draw themselves.
    if (!_visible || (_utf8Text.empty() && _children.empty())) return;
    // The layout comes before the transform: it can change the content size, and with it the
    // anchor's position in the label.
    if (_systemFontDirty || _contentDirty) updateContent();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // Computes the shadow's transform by moving the label for a moment. The offset is added to the
    // position, so it runs along the parent's axes: (2, -2) puts the shadow right and down however
    // the label is rotated. The transform is cached, so it must be marked dirty once for the moved
    // position and once more after the position is put back.
    if (!_utf8Text.empty() && _shadowEnabled && (_shadowDirty || (flags & FLAGS_DIRTY_MASK))) {
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        markTransformDirty();
        _shadowTransform = parentTransform * getNodeToParentTransform();
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
        markTransformDirty();
        _shadowDirty = false;
    }
    const bool visibleByCamera = isVisitableByVisitingCamera();
    // Leaves early only if the label alone would draw. Children and the system font sprite are
    // still visited when the label itself is out of the camera's view.
    if (_children.empty() && !_textSprite && !visibleByCamera) return;

    _matrixStack->pushModelView(_modelViewTransform);
    if (_children.empty()) {
        drawSelf(renderer, flags);
    } else {
        sortAllChildren();
        size_t i = 0;
        // Children with a negative local z order are visited before the label's own text, the rest
        // after it. This relies on sortAllChildren having put them in order.
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child->getLocalZOrder() >= 0) break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        drawSelf(renderer, flags);
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    _matrixStack->popModelView();
}

// The shadow goes to the renderer before the text so that it lies beneath it.
void Label::drawSelf(Renderer* renderer, uint32_t flags) {
    if (_textSprite) {
        if (_shadowNode) _shadowNode->visit(renderer, _modelViewTransform, flags);
        _textSprite->visit(renderer, _modelViewTransform, flags);
    } else if (isVisitableByVisitingCamera() && !_utf8Text.empty()) {
        draw(renderer, _modelViewTransform, flags);
    }
}

// Queues the label in one of two ways. A TrueType label needs its own uniforms and a shadow needs
// a second pass, so both use a custom command that runs onDraw; a plain bitmap font or character
// map label hands its quads to the renderer. The queued command is a member of the label, so the
// label must live until the renderer has run it.
void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    _lastDrawCommand = nullptr;
    if (_batchNodes.empty() || _lengthOfString < 1) return;
    if (_shadowEnabled || _currentLabelType == LabelType::TTF ||
        _currentLabelType == LabelType::STRING_TEXTURE) {
        const bool transformUpdated = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
        _customCommand.init(_globalZOrder, transform, flags);
        // The transform is captured by value, because the callback runs after the caller's matrix
        // may be gone.
        _customCommand.func = [this, transform, transformUpdated]() { onDraw(transform, transformUpdated); };
        renderer->addCommand(&_customCommand);
        _lastDrawCommand = &_customCommand;
        return;
    }
    // Changed letters have to write their quads before the command takes them; on the other path
    // onDraw does this.
    for (auto& entry : _letters) entry.second->updateTransform();
    TextureAtlas* atlas = _batchNodes.at(0)->getTextureAtlas();
    Texture2D* texture = atlas->getTexture();
    _quadCommand.init(_globalZOrder, texture ? texture->getName() : 0, getGLProgramState(), _blendFunc,
                      atlas->getQuads(), atlas->getTotalQuads(), transform, flags);
    renderer->addCommand(&_quadCommand);
    _lastDrawCommand = &_quadCommand;
}

void Label::onDraw(const Mat4& transform, bool /*transformUpdated*/) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (_shadowEnabled) drawShadowWithoutBlur();
    // Set after the shadow, which leaves its own transform in the same program; in the other order
    // the text would be drawn at the shadow's place.
    program->setUniformsForBuiltinsWithMatrix(transform);
    for (auto& entry : _letters) entry.second->updateTransform();

    if (_currentLabelType == LabelType::TTF) {
        const Color4F& t = _textColorF;
        const Color4F& e = _effectColorF;
        switch (_currLabelEffect) {
            case LabelEffect::NORMAL:
                program->setUniformLocationWith4f(_uniformTextColor, t.r, t.g, t.b, t.a);
                break;
            case LabelEffect::GLOW:
                program->setUniformLocationWith4f(_uniformEffectColor, e.r, e.g, e.b, e.a);
                program->setUniformLocationWith4f(_uniformTextColor, t.r, t.g, t.b, t.a);
                break;
            // An outlined text is drawn twice: here with the effect colour's alpha, and by the
            // last line of the function with that alpha at 0. The first pass covers the whole text
            // before the second begins, so one letter's outline cannot cover what the second pass
            // draws of its neighbour.
            case LabelEffect::OUTLINE:
                program->setUniformLocationWith4f(_uniformTextColor, t.r, t.g, t.b, t.a);
                program->setUniformLocationWith4f(_uniformEffectColor, e.r, e.g, e.b, e.a);
                for (SpriteBatchNode* batch : _batchNodes) batch->getTextureAtlas()->drawQuads();
                program->setUniformLocationWith4f(_uniformEffectColor, e.r, e.g, e.b, 0.0f);
                break;
            default:
                break;
        }
    }
    for (SpriteBatchNode* batch : _batchNodes) batch->getTextureAtlas()->drawQuads();
}

// Draws all quads once more, at the shadow's transform and in its colour. TrueType gets the colour
// through the uniforms, and onDraw sets them again for the text. Other labels carry their colour
// in the vertices, so the label's colour is changed for the pass and put back after it.
void Label::drawShadowWithoutBlur() {
    GLProgram* program = getGLProgram();
    const bool ttf = _currentLabelType == LabelType::TTF;
    // The real colour is saved, not the displayed one, because setColor takes the real colour; a
    // colour already combined with the parent's would be combined again.
    const Color3B oldColor = _realColor;
    const uint8_t oldOpacity = _displayedOpacity;
    const Color4F& s = _shadowColor4F;
    if (ttf) {
        program->setUniformLocationWith4f(_uniformTextColor, s.r, s.g, s.b, s.a);
        if (_currLabelEffect == LabelEffect::OUTLINE || _currLabelEffect == LabelEffect::GLOW)
            program->setUniformLocationWith4f(_uniformEffectColor, s.r, s.g, s.b, s.a);
    } else {
        // The opacity is set before setColor, both here and when restoring: updateColor reads
        // _displayedOpacity when the quads get their new colour.
        _displayedOpacity = _shadowOpacity;
        setColor(_shadowColor3B);
    }
    program->setUniformsForBuiltinsWithMatrix(_shadowTransform);
    for (auto& entry : _letters) entry.second->updateTransform();
    for (SpriteBatchNode* batch : _batchNodes) batch->getTextureAtlas()->drawQuads();
    if (!ttf) {
        _displayedOpacity = oldOpacity;
        setColor(oldColor);
    }
}

}  // namespace ge2d
