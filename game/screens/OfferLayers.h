#pragma once
// The two advert offers: TicketBuyLayer (2 tickets, slot 6) and CoinBuyLayer (666 coins,
// slot 3). Each dims the screen, takes every touch, pops in, tells the advert network the
// offer is on screen and, when closed without its video button pressed, that it was declined.
// The reward itself arrives through zuAgent and reaches the screens by the ticket and coin
// listeners.

#include "scene/Node.h"

class zuButton;

class OfferLayer : public ge2d::Node {
public:
    bool IsOfferTaken() const { return m_offerTaken; }
    zuButton* GetVideoButton() const { return m_video; }
    zuButton* GetCloseButton() const { return m_close; }

protected:
    OfferLayer() = default;
    struct Look {
        int slot;
        float panelY, backdropWidth, backdropY;
        const char* titleKey;
        float titleY;
        const char* videoFrame;
        float videoY;
        ge2d::Vec2 closeAt;
    };
    bool Build(const Look& look);
    void Close();

    bool m_offerTaken = false;
    int m_slot = 0;
    zuButton* m_video = nullptr;
    zuButton* m_close = nullptr;
};

class TicketBuyLayer : public OfferLayer {
public:
    static TicketBuyLayer* create();
    bool init() override;
};

class CoinBuyLayer : public OfferLayer {
public:
    static CoinBuyLayer* create();
    bool init() override;
};
