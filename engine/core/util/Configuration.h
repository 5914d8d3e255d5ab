#pragma once
// Configuration: what the GL implementation can do (gathered once a context is current)
// and a dictionary of named engine settings. No file is read; the dictionary holds only
// what the engine puts there.

#include <string>

#include "core/base/Ref.h"
#include "core/util/Value.h"

namespace ge2d {

class Configuration : public Ref {
public:
    static Configuration* getInstance();
    static void destroyInstance();

    bool init();
    // Queries the current GL context; needs one to be current.
    void gatherGPUInfo();

    // By value, so a temporary default cannot dangle.
    Value getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    void setValue(const std::string& key, const Value& value);
    // A text dump of the settings dictionary.
    std::string getInfo() const;

    bool checkForGLExtension(const std::string& name) const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // No compressed-format constants for these on this platform: images in them are
    // decoded in software, whatever the driver offers.
    bool supportsETC1() const { return false; }
    bool supportsS3TC() const { return false; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsVertexArrayObject() const { return _supportsVertexArrayObject; }
    int getMaxDirectionalLightNum() const { return _maxDirLightInShader; }
    int getMaxPointLightNum() const { return _maxPointLightInShader; }
    int getMaxSpotLightNum() const { return _maxSpotLightInShader; }

private:
    Configuration() = default;
    bool storeExtensionFlag(const char* extension, const char* key);

    int _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsVertexArrayObject = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    // Owned by the GL implementation; kept only while its context lives.
    const char* _glExtensions = nullptr;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    ValueMap _valueDict;
};

}  // namespace ge2d
