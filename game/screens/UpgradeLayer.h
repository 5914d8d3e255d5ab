#pragma once
// UpgradeLayer: coins buy permanent upgrades of the three tower kinds. One panel a kind
// (green 2, red 3, blue 1 from the top): the tier, the step in the tier as nine pips, the
// attack and range of the tower the kind builds now with the bonus, its description and a
// buy button with the next step's price ("advance" for the step that completes a tier).
// A top bar holds back, settings, the coins and the coin offer.

#include <functional>
#include <string>

#include "game/rules/GameDefaults.h"
#include "scene/Node.h"

namespace ge2d {
class Label;
class Sprite;
}  // namespace ge2d

class zuButton;

class UpgradeLayer : public ge2d::Node {
public:
    struct Panel {
        int kind = 0;
        std::string towerImage;
        ge2d::Label* tierLabel = nullptr;
        ge2d::Label* attackLabel = nullptr;
        ge2d::Label* rangeLabel = nullptr;
        ge2d::Label* descriptionLabel = nullptr;
        ge2d::Label* stepLabel = nullptr;
        ge2d::Label* priceLabel = nullptr;
        zuButton* buyButton = nullptr;
        ge2d::Node* node = nullptr;
        ge2d::Sprite* pips[gamedefaults::kStepsPerTier - 1] = {};  // the steps of a tier before the last
        std::function<void()> buy;
        std::string descriptionKey;  // the text key the description shows
    };

    static UpgradeLayer* create();
    ~UpgradeLayer() override;
    bool init() override;
    void onExit() override;

    void InitPanel(Panel& panel, float y);
    void RefreshPanel(Panel& panel, bool animate);
    void BuyStep(Panel& panel);
    void ShowTip();
    void ShowScrollingTip(const std::string& key, float dx);

    // The panel of a tower kind (1 to 3).
    Panel& GetPanel(int kind);
    ge2d::Label* GetCoinLabel() const { return m_coinLabel; }
    ge2d::Sprite* GetOfferTag() const { return m_offerTag; }
    zuButton* GetAddButton() const { return m_add; }
    zuButton* GetBackButton() const { return m_back; }
    ge2d::Label* GetScrollingTip() const { return m_tipLabel; }

private:
    UpgradeLayer() = default;
    void OpenCoinShop();

    ge2d::Label* m_coinLabel = nullptr;
    Panel m_green, m_red, m_blue;
    ge2d::Sprite* m_offerTag = nullptr;
    zuButton* m_add = nullptr;
    zuButton* m_back = nullptr;
    ge2d::Label* m_tipLabel = nullptr;
};
