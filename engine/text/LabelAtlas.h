#pragma once
// LabelAtlas: a light text node that draws one cell of a character map per byte of its
// string, with no layout. The director's statistics are three of these.

#include <string>

#include "scene/AtlasNode.h"

namespace ge2d {

class LabelAtlas : public AtlasNode {
public:
    // Autoreleased and not initialised: initWithString must follow.
    static LabelAtlas* create();
    // Cells of itemWidth x itemHeight from startCharMap; false when the cells are not
    // positive or the atlas cannot be made.
    bool initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);
    virtual void setString(const std::string& label);
    virtual const std::string& getString() const { return _string; }
    void updateAtlasValues() override;
    std::string getDescription() const override;

protected:
    void updateColor() override;
    std::string _string;
    int _mapStartChar = 0;
};

}  // namespace ge2d
