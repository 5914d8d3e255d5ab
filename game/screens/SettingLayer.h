#pragma once
// SettingLayer: the sound switch, the review page, the complete help and the credits. It
// covers the screen and takes every touch until back or the back key closes it.

#include <string>

#include "scene/Node.h"

class zuButton;

class SettingLayer : public ge2d::Node {
public:
    static SettingLayer* create();
    ~SettingLayer() override;
    bool init() override;
    void RefreshSoundButton();
    void AddCreditFigure(const std::string& prefix, const std::string& name, float x);

    zuButton* GetSoundButton() const { return m_soundButton; }
    zuButton* GetBackButton() const { return m_back; }
    zuButton* GetHelpButton() const { return m_help; }

private:
    SettingLayer() = default;
    zuButton* m_soundButton = nullptr;
    zuButton* m_back = nullptr;
    zuButton* m_help = nullptr;
};
