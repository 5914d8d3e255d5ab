#include "FontsConf.h"

#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/util/Utils.h"

namespace artgen {

namespace {

// Standard error sent to a file of memory while it lives; what was said there is read back.
class CapturedErrors {
public:
    CapturedErrors() {
        std::fflush(stderr);
        _memory = ::memfd_create("fontconfig", MFD_CLOEXEC);
        _saved = _memory < 0 ? -1 : ::dup(STDERR_FILENO);
        if (_saved >= 0) ::dup2(_memory, STDERR_FILENO);
    }
    ~CapturedErrors() {
        restore();
        if (_memory >= 0) ::close(_memory);
    }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;

    // Gives standard error back and answers the first `most` bytes said meanwhile.
    std::string said(size_t most = 4096) {
        restore();
        std::string text(most, '\0');
        const ssize_t read = _memory < 0 ? -1 : ::pread(_memory, text.data(), most, 0);
        text.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return text;
    }

private:
    void restore() {
        if (_saved < 0) return;
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
        _saved = -1;
    }

    int _memory = -1;
    int _saved = -1;
};

// Fontconfig's first error or warning without its heading and the file's name: "line 1:
// syntax error"; empty when it said neither.
std::string firstMessage(const std::string& said, const std::string& path) {
    size_t at = std::string::npos, headingSize = 0;
    for (const char* heading : {"Fontconfig error: ", "Fontconfig warning: "}) {
        const size_t found = said.find(heading);
        if (found < at) at = found, headingSize = std::strlen(heading);
    }
    if (at == std::string::npos) return "";
    std::string line = said.substr(at + headingSize);
    line = line.substr(0, line.find('\n'));
    const std::string named = "\"" + path + "\", ";
    if (line.compare(0, named.size(), named) == 0) line = line.substr(named.size());
    // Its quotes stay: they are not this line's, which quotes only the file as given.
    return "fontconfig: " + ge2d::escapeBytes(
                                line, [](unsigned char c) { return c < 0x20 || c >= 0x7f; }, "\\x");
}

// Why the loaded configuration draws no words: no font folder, or no face in them; empty when
// it has a face.
std::string whyNoFace(FcConfig* config) {
    FcStrList* dirs = FcConfigGetFontDirs(config);
    const bool anyDir = dirs && FcStrListNext(dirs);
    if (dirs) FcStrListDone(dirs);
    if (!anyDir) return "it names no font folder";
    const FcFontSet* faces = FcConfigBuildFonts(config) ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
    if (!faces || faces->nfont == 0) return "its font folders hold no face it accepts";
    return "";
}

// Loads the file into `config` and builds its faces; empty when that went without a word
// from fontconfig and found a face, why not otherwise. A file loaded with a warning (an
// element it does not know, a wrong root element) is one it read otherwise than written, and
// every rasteriser would say the warning again.
std::string loadedWithoutWord(FcConfig* config, const std::string& path) {
    std::string said;
    bool loaded = false;
    {
        CapturedErrors errors;
        loaded = FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue);
        said = errors.said();
    }
    std::string why = firstMessage(said, path);
    if (!why.empty() || !loaded) return why.empty() ? "fontconfig cannot parse it" : why;
    CapturedErrors errors;
    why = whyNoFace(config);
    return why.empty() ? firstMessage(errors.said(), path) : why;
}

}  // namespace

bool loadFontsConf(const std::string& path, std::string* handOn, std::string* error) {
    std::error_code failed;
    const std::string absolute = std::filesystem::absolute(path, failed).string();
    FcConfig* config = failed ? nullptr : FcConfigCreate();
    std::string why = failed ? failed.message() : !config ? "fontconfig cannot make a configuration" : "";
    if (config) {
        why = loadedWithoutWord(config, absolute);
        FcConfigDestroy(config);
    }
    if (why.empty()) {
        *handOn = absolute;
        return true;
    }
    *error = "cannot use " + ge2d::quotedEscaped(path) + " as a fontconfig file (" + why + ")";
    return false;
}

}  // namespace artgen
