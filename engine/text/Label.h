#pragma once
// Label: the engine's text node. A TrueType, bitmap-font or character-map label lays its
// UTF-16 text out letter by letter from its font atlas and draws each visible letter as a
// quad in a batch of the atlas page that holds it; a system-font label draws its whole
// text into one texture through the platform's text renderer. Setters only mark the label
// dirty; the layout is rebuilt on the next visit, size query or letter request.
//
// Index: LabelLetter; creation; fonts; text and layout settings; effects; letters;
// node overrides; layout (LabelLayout.cpp); drawing.

#include <GLES2/gl2.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Vector.h"
#include "core/math/Color.h"
#include "core/math/Mat4.h"
#include "renderer/CustomCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"
#include "scene/Sprite.h"
#include "core/services/FontDefinition.h"
#include "text/FontFreeType.h"

namespace ge2d {

class EventListenerCustom;
class FontAtlas;
class SpriteBatchNode;
class Texture2D;
class TextureAtlas;

enum class LabelType : int32_t { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };
enum class LabelEffect : int32_t { NORMAL = 0, OUTLINE = 1, SHADOW = 2, GLOW = 3, ALL = 4 };

// One letter of a label handed out as a sprite. The page batch draws it; moving or
// colouring it rewrites its quad in that batch.
class LabelLetter : public Sprite {
public:
    static LabelLetter* create();
    // Invisible until shown.
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    void updateTransform() override;
    void draw(Renderer*, const Mat4&, uint32_t) override {}
    // Takes the quad the page batch already holds for this letter.
    void adoptQuad(const V3F_C4B_T2F_Quad& quad);

protected:
    void updateColor() override;
};

class Label : public Node {
public:
    // Custom events: the user data is the FontAtlas whose pages are purged or rebuilt.
    static const char* const EVENT_PURGE_FONTATLAS;
    static const char* const EVENT_RESET_FONTATLAS;

    struct LetterInfo {
        char16_t utf16Char = 0;
        bool valid = false;
        float positionX = 0.0f;  // points, top-left before alignment
        float positionY = 0.0f;
        int atlasIndex = -1;
        int lineIndex = 0;
    };

    // --- creation: autoreleased, null on failure --------------------------------------------
    static Label* create();
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTFConfig(const TTFConfig& config, const std::string& text,
                                      TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithBMFont(const std::string& bmfontFilePath, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                    int startCharMap);
    static Label* createWithCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                           int startCharMap);
    static Label* createWithCharMapPlist(const std::string& plistFile);

    Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);
    ~Label() override;

    // --- fonts ------------------------------------------------------------------------------------
    // Each returns false, leaving the label reset to an empty system-font label, when the
    // font cannot be had.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO);
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMapWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMapFromPlist(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& systemFont);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }
    // Takes over the reference the caller got from the atlas cache.
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    LabelType getLabelType() const { return _currentLabelType; }

    // --- text and layout settings ----------------------------------------------------------------
    // Invalid UTF-8 is refused whole (logged): text and screen keep the previous string.
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return _utf8Text; }
    const std::u16string& getUTF16String() const { return _utf16Text; }
    int getStringLength();
    int getStringNumLines();
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    void setDimensions(float width, float height);
    Size getDimensions() const { return Size(_labelWidth, _labelHeight); }
    void setWidth(float width) { setDimensions(width, _labelHeight); }
    void setHeight(float height) { setDimensions(_labelWidth, height); }
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, _vAlignment); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(_hAlignment, v); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    // In atlas pixels; overwritten whenever a new atlas is set.
    void setLineHeight(float height);
    float getLineHeight() const { return _lineHeight; }
    // In points.
    void setLineSpacing(float spacing);
    float getLineSpacing() const { return _lineSpacing; }
    virtual void setFontDefinition(const FontDefinition& textDefinition);
    FontDefinition getFontDefinition() const;

    // --- effects ---------------------------------------------------------------------------------
    virtual void enableShadow(const Color4B& shadowColor = Color4B(0, 0, 0, 255),
                              const Size& offset = Size(2, -2), int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableAllEffects();
    virtual void disableEffect(LabelEffect effect);
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    const Color4F& getEffectColor() const { return _effectColorF; }

    // --- letters ---------------------------------------------------------------------------------
    // The letter at a UTF-16 index as a sprite of its own; null for a newline, a character
    // the font lacks, an index past the text or a system-font label.
    virtual LabelLetter* getLetter(int letterIndex);
    const std::vector<LetterInfo>& getLettersInfo() const { return _lettersInfo; }
    // Where a laid-out letter is drawn, in the label's space (points): x, top y, width, height.
    bool getLetterRect(int letterIndex, Rect& rect);

    virtual void updateContent();
    virtual void alignText();
    virtual void updateShaderProgram();

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc);

    // --- node overrides ---------------------------------------------------------------------------
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    // The batches of the atlas pages (index = page ID); the label draws them itself.
    const Vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }
    Sprite* getTextSprite() const { return _textSprite; }
    Sprite* getShadowSprite() const { return _shadowNode; }
    const std::vector<float>& getLinesWidth() const { return _linesWidth; }
    const std::vector<float>& getLinesOffsetX() const { return _linesOffsetX; }
    float getLetterOffsetY() const { return _letterOffsetY; }
    float getTextDesiredHeight() const { return _textDesiredHeight; }
    // The command the last draw queued: the quad command for a plain bitmap-font or
    // character-map label, the custom command otherwise; null when nothing was drawn.
    const RenderCommand* getLastDrawCommand() const { return _lastDrawCommand; }

protected:
    void reset();
    void onDraw(const Mat4& transform, bool transformUpdated);
    void drawShadowWithoutBlur();
    void drawSelf(Renderer* renderer, uint32_t flags);
    void updateColor() override;
    void updateQuads();
    void updateLabelLetters();
    void computeHorizontalKernings(const std::u16string& text);
    void releaseFontAtlasAndBatches();
    void createSpriteForSystemFont(const FontDefinition& fontDef);
    void createShadowSpriteForSystemFont(const FontDefinition& fontDef);
    bool applyAtlas(FontAtlas* atlas, LabelType type);

    // Layout (LabelLayout.cpp).
    bool multilineTextWrapByWord();
    bool multilineTextWrapByChar();
    bool multilineTextWrap(bool byWord);
    void computeAlignmentOffset();
    void recordPlaceholderInfo(int letterIndex, char16_t utf16Char);
    void recordLetterInfo(const Vec2& point, char16_t utf16Char, int letterIndex, int lineIndex);
    void finishLayout(float longestLine, float highestY, float lowestY, float rightEdge, int lineIndex);

    LabelType _currentLabelType = LabelType::STRING_TEXTURE;
    bool _contentDirty = false;
    std::u16string _utf16Text;
    std::string _utf8Text;
    int _numberOfLines = 0;
    std::string _bmFontPath;
    TTFConfig _fontConfig;
    float _outlineSize = 0.0f;
    bool _systemFontDirty = false;
    std::string _systemFont = "Helvetica";
    float _systemFontSize = 12.0f;
    Sprite* _textSprite = nullptr;
    Sprite* _shadowNode = nullptr;
    FontAtlas* _fontAtlas = nullptr;
    Vector<SpriteBatchNode*> _batchNodes;
    std::vector<LetterInfo> _lettersInfo;
    Sprite* _reusedLetter = nullptr;
    Rect _reusedRect;
    int _lengthOfString = 0;
    float _lineHeight = 0.0f;
    float _lineSpacing = 0.0f;
    std::vector<int> _horizontalKernings;
    float _maxLineWidth = 0.0f;
    Size _labelDimensions;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _textDesiredHeight = 0.0f;
    std::vector<float> _linesWidth;
    std::vector<float> _linesOffsetX;
    float _letterOffsetY = 0.0f;
    float _tailoredTopY = 0.0f;
    float _tailoredBottomY = 0.0f;
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    Color4F _effectColorF = Color4F(0, 0, 0, 1);
    Color4B _textColor = Color4B(255, 255, 255, 255);
    Color4F _textColorF = Color4F(1, 1, 1, 1);
    QuadCommand _quadCommand;
    CustomCommand _customCommand;
    Mat4 _shadowTransform;
    GLint _uniformEffectColor = -1;
    GLint _uniformTextColor = -1;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    Color4F _shadowColor4F = Color4F(0, 0, 0, 1);
    Color3B _shadowColor3B = Color3B::BLACK;
    uint8_t _shadowOpacity = 255;
    bool _blendFuncDirty = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _isOpacityModifyRGB = false;
    std::unordered_map<int, LabelLetter*> _letters;
    EventListenerCustom* _purgeTextureListener = nullptr;
    EventListenerCustom* _resetTextureListener = nullptr;
    const RenderCommand* _lastDrawCommand = nullptr;
};

}  // namespace ge2d
