#pragma once
// Level1Guide: the tutorial's pieces that other screens share.

namespace ge2d {
class Sprite;
}

class Level1Guide {
public:
    // A finger that taps in place, once every 1.5 + delay seconds; the caller places it.
    static ge2d::Sprite* NewFinger(float delay);
};
