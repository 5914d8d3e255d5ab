#pragma once
// SpriteFrameCache: the process-wide table of sprite frames by name, filled from sprite
// sheets (a property list naming the frames of one texture). The first sheet that defines
// a name wins; frames stay until the cache is destroyed.
//
// Sheet format (all values in pixels): "frames" maps frame names to frame dictionaries;
// the optional "metadata" gives "format" (0 to 3), "size" (texture size, for mesh texture
// coordinates) and "textureFileName" (beside the sheet; absolute names and ".." are
// refused). Frame keys by format:
//   0: x, y, width, height, offsetX, offsetY, originalWidth, originalHeight (never rotated)
//   1: frame {{x,y},{w,h}}, offset {x,y}, sourceSize {w,h}
//   2: as 1, plus rotated (boolean)
//   3: spriteSize, spriteOffset, spriteSourceSize, textureRect (origin only),
//      textureRotated, aliases (array of names), and optionally a mesh: vertices,
//      verticesUV, triangles (strings of integers separated by single spaces)

#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/Map.h"
#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/util/Value.h"

namespace ge2d {

class PolygonInfo;
class SpriteFrame;
class Texture2D;

class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    ~SpriteFrameCache() override;

    // Loads a sheet once per name. A missing sheet, a refused texture name or a texture that
    // cannot be loaded adds nothing (logged) and leaves the sheet unrecorded.
    void addSpriteFramesWithFile(const std::string& plist);
    // Adds the frames a sheet dictionary describes, all on the given texture.
    void addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture);
    // Stores a frame under a name, replacing any frame stored there.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // The frame stored under the name, else under the frame name the alias names; else null.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    size_t getSpriteFrameCount() const { return _spriteFrames.size(); }

    // One integer per piece between single spaces (atoi rules: a piece without a leading
    // integer gives 0); an empty text gives one 0.
    static void splitIntegers(const std::string& text, std::vector<int>* out);
    // A frame's mesh from its integer lists. False (out untouched) when the lists do not
    // fit together: odd or unequal coordinate counts, a triangle list whose length is not a
    // multiple of 3, or an index that names no vertex.
    static bool buildPolygonInfo(const Size& textureSize, const Size& untrimmedSize,
                                 const std::vector<int>& vertices, const std::vector<int>& verticesUV,
                                 const std::vector<int>& triangles, PolygonInfo& out);

private:
    SpriteFrameCache();

    void addFramesFromSheet(ValueMap& dictionary, Texture2D* texture, const std::string& source);
    SpriteFrame* makeFrame(int format, const std::string& name, const ValueMap& frameDict, Texture2D* texture,
                           const Size& textureSize, const std::string& source);
    SpriteFrame* makeMeshFrame(const std::string& name, const ValueMap& frameDict, Texture2D* texture,
                               const Size& textureSize, const std::string& source);

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _aliases;
    std::unordered_set<std::string> _loadedFileNames;

    static SpriteFrameCache* s_instance;
};

}  // namespace ge2d
