#pragma once
// Layout: the container widget. It places its widget children with the manager of its
// layout type, can clip what it draws to its rectangle (stencil or scissor), and can paint
// a colour, a gradient or an image under its children. Scroll and page views derive from it.
//
// Index: types; creation; children; layout; clipping; background; focus; overrides;
// members.
//
// Stencil clipping takes one bit of the stencil buffer per nesting level from the counter it
// shares with ClippingNode (StencilClipping), so clipping layouts and clipping nodes nest in
// each other; a level past the frame buffer's stencil bits draws unclipped (logged once).
// Layout work waits for the next visit: any number of child changes cost one pass.

#include <cstdint>
#include <functional>
#include <string>

#include "core/math/Color.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "scene/StencilClipping.h"
#include "ui/LayoutManager.h"
#include "ui/Widget.h"

namespace ge2d {

class DrawNode;
class LayerColor;
class LayerGradient;

namespace ui {

class Scale9Sprite;

class Layout : public Widget, public LayoutProtocol {
public:
    enum class Type : int32_t { ABSOLUTE = 0, VERTICAL = 1, HORIZONTAL = 2, RELATIVE = 3 };
    enum class ClippingType : int32_t { STENCIL = 0, SCISSOR = 1 };
    enum class BackGroundColorType : int32_t { NONE = 0, SOLID = 1, GRADIENT = 2 };

    static Layout* create();
    ~Layout() override;
    bool init() override;
    std::string getDescription() const override { return "Layout"; }

    // --- children: widgets get a parameter that fits the layout type ------------------------
    void addChild(Node* child) override;
    void addChildWithZOrder(Node* child, int localZOrder) override;
    void addChildWithTag(Node* child, int localZOrder, int tag) override;
    void addChildWithName(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // --- layout -----------------------------------------------------------------------------------
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    virtual void requestDoLayout() { _doLayoutDirty = true; }
    bool isLayoutDirty() const { return _doLayoutDirty; }
    void doLayout() override;
    virtual LayoutManager* createLayoutManager();
    Size getLayoutContentSize() const override { return _contentSize; }
    const Vector<Node*>& getLayoutElements() const override { return _children; }

    // --- clipping -------------------------------------------------------------------------------------
    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }
    // World-space rectangle of the scissor: this layout's, cut to every clipping ancestor's.
    const Rect& getClippingRect();
    DrawNode* getClippingStencil() const { return _clippingStencil; }

    // --- background ---------------------------------------------------------------------------------
    void setBackGroundImage(const std::string& fileName, TextureResType type = TextureResType::LOCAL);
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    void setBackGroundImageOpacity(uint8_t opacity);
    Scale9Sprite* getBackGroundImage() const { return _backGroundImage; }
    const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundColor() const { return _cColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
    void setBackGroundColorVector(const Vec2& vector);
    LayerColor* getColorLayer() const { return _colorRender; }
    LayerGradient* getGradientLayer() const { return _gradientRender; }

    // --- focus ---------------------------------------------------------------------------------------
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    // Picks the child index that receives focus passed into this layout.
    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

    // --- node overrides ------------------------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

protected:
    Layout() = default;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    void ensureChildLayoutParameter(Node* child);
    void visitWithStencil(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void visitWithScissor(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void visitChildrenAndSelf(Renderer* renderer, uint32_t flags);
    void updateStencilShape();
    void beginScissor();
    void endScissor();
    void addBackGroundImage();
    void addBackGroundLayer();
    void removeBackGroundLayers();
    void setStencilClippingSize();

    // Focus rules of linear layouts.
    Widget* focusPrevious(FocusDirection direction, Widget* current);
    Widget* focusNext(FocusDirection direction, Widget* current);
    Widget* focusAtEnd(FocusDirection direction, Widget* current);
    Widget* takeCandidate(FocusDirection direction, Widget* current, Widget* candidate, bool* done);
    Widget* passFocusToChild(FocusDirection direction, Widget* current);
    Widget* widgetAtOrAfterIndex(int index) const;
    bool hasFocusEnabledChild() const;
    int firstFocusEnabledChildIndex() const;
    static bool isLastInContainer(Widget* widget, FocusDirection direction);
    static bool ancestorLoopsFocus(Widget* widget, FocusDirection direction);
    void chooseSearchFunctor(FocusDirection direction, Widget* base);
    int findNearestChildIndex(FocusDirection direction, Widget* base);
    int findFarthestChildIndex(FocusDirection direction, Widget* base);
    int findChildIndex(FocusDirection direction, Widget* base, bool nearest);
    static float distanceInLayout(Layout* layout, Widget* base, bool nearest);
    static Vec2 worldCenterOf(Widget* widget);
    static Size accumulatedLayoutSize(Layout* layout);
    Widget* firstNonLayoutWidget() const;

    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor = Color3B::WHITE;
    uint8_t _backGroundImageOpacity = 255;
    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
    Color3B _cColor = Color3B::WHITE;
    Color3B _gStartColor = Color3B::WHITE;
    Color3B _gEndColor = Color3B::WHITE;
    Vec2 _alongVector = Vec2(0.0f, -1.0f);
    uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    DrawNode* _clippingStencil = nullptr;
    bool _scissorOldState = false;
    Rect _clippingOldRect;
    Rect _clippingRect;
    Layout* _clippingParent = nullptr;
    bool _clippingRectDirty = true;
    // The stencil steps (and the GL state they save) are the clipping nodes' own.
    StencilClipping _stencil;
    Renderer* _drawRenderer = nullptr;
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmdStencil;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmdStencil;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;
    bool _doLayoutDirty = true;
    bool _isInterceptTouch = false;
    bool _loopFocus = false;
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;
};

}  // namespace ui
}  // namespace ge2d
