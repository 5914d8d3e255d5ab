// The ".fnt" control file of a bitmap font, in its text and binary forms, and the cache
// of parsed configurations. Reads only through FileUtils, so the fuzz target links it alone.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "text/FontFNT.h"

namespace ge2d {

namespace {

// Returns a reference to the static pointer itself, so loadBMFontConfiguration can create the map
// on first use and purgeBMFontConfigurations can set it back to null.
std::unordered_map<std::string, BMFontConfiguration*>*& configurationCache() {
    static std::unordered_map<std::string, BMFontConfiguration*>* cache = nullptr;
    return cache;
}

// The value after `key`, searched from `from`; null when the key is missing.
const char* valueAfter(const char* from, const char* key) {
    const char* found = std::strstr(from, key);
    return found ? found + std::strlen(key) : nullptr;
}

uint16_t readU16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The cast turns the top half of the range negative: bytes FE FF (hex) read as 0xFFFE, low byte
// first, and become -2.
int16_t readS16(const unsigned char* p) {
    return static_cast<int16_t>(readU16(p));
}
// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted left
// by 24 would overflow a signed int.
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The image must lie beside the font: an absolute name or one that climbs out is refused.
bool isSafeImageName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    // Splits the name at both kinds of slash. Only a part that is exactly ".." refuses it:
    // "a/../b.png" fails at its second part, while "a..b.png" is one part and passes. After the
    // last part start becomes size + 1, which ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// --- configuration -----------------------------------------------------------------------------

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile) {
    ByteBuffer data = FileUtils::getInstance()->getDataFromFile(fntFile);
    if (data.isNull()) {
        logMessage("FONT: cannot read bitmap font \"%s\"", fntFile.c_str());
        return nullptr;
    }
    return createWithData(data.getBytes(), static_cast<size_t>(data.getSize()), fntFile);
}

// The bytes are needed only during the call, as parse copies what it keeps. The result is
// autoreleased, so a caller that wants it longer must retain it.
BMFontConfiguration* BMFontConfiguration::createWithData(const unsigned char* data, size_t size,
                                                         const std::string& fntFile) {
    auto* config = new (std::nothrow) BMFontConfiguration();
    if (!config) return nullptr;
    if (!config->parse(data, size, fntFile)) {
        delete config;
        return nullptr;
    }
    config->autorelease();
    return config;
}

// The length check comes first because the tag comparison reads three bytes. "BMF" selects the
// binary form; anything else that does not start with a zero byte is read as text.
bool BMFontConfiguration::parse(const unsigned char* data, size_t size, const std::string& fntFile) {
    if (!data || size < 3) {
        logMessage("FONT: bitmap font \"%s\" is too short (%zu bytes)", fntFile.c_str(), size);
        return false;
    }
    if (std::memcmp(data, "BMF", 3) == 0) return parseBinary(data, size, fntFile);
    if (data[0] == 0) {
        logMessage("FONT: bitmap font \"%s\" starts with a zero byte", fntFile.c_str());
        return false;
    }
    return parseText(reinterpret_cast<const char*>(data), size, fntFile);
}

// _defIndex maps a character id to its position in _fontDefs. A repeated id overwrites the earlier
// glyph in place, so the other positions stay valid; a new id is indexed with the size before the
// push, which is the position the glyph then takes.
void BMFontConfiguration::addDef(const BMFontDef& def) {
    auto it = _defIndex.find(def.charID);
    if (it != _defIndex.end()) {
        _fontDefs[it->second] = def;
    } else {
        _defIndex.emplace(def.charID, _fontDefs.size());
        _fontDefs.push_back(def);
    }
    _characterSet.insert(def.charID);
}

// A refused name leaves _atlasName as it was, and both parsers read on. An accepted name is
// resolved against the font file's path and replaces an earlier one.
bool BMFontConfiguration::setImageName(const std::string& name, const std::string& fntFile) {
    if (!isSafeImageName(name)) {
        logMessage("FONT: bitmap font \"%s\" names its image \"%s\" outside its folder; refused",
                   fntFile.c_str(), name.c_str());
        return false;
    }
    _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, fntFile);
    return true;
}

// Works on a terminated copy of each line, so the string searches and sscanf cannot run on into
// the next line. A line that is unknown or does not parse is skipped, so bad text never makes this
// return false.
bool BMFontConfiguration::parseText(const char* data, size_t size, const std::string& fntFile) {
    size_t consumed = 0;
    char line[kMaxLineLength + 1];
    while (consumed < size) {
        const void* newline = std::memchr(data + consumed, '\n', size - consumed);
        if (!newline) break;  // an unterminated last line is not read
        const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(newline) - data);
        // An overlong line is cut to the buffer, but `consumed` still moves past its real newline,
        // so the cut tail is not taken for a line of its own.
        size_t length = std::min(lineEnd - consumed, kMaxLineLength);
        std::memcpy(line, data + consumed, length);
        line[length] = '\0';
        consumed = lineEnd + 1;

        if (std::strncmp(line, "info face", 9) == 0) {
            const char* v = valueAfter(line, "padding=");
            int top, right, bottom, left;
            // Stored only when all four numbers parse. The file gives top, right, bottom, left
            // while the struct takes left first: "padding=1,2,3,4" becomes {4, 1, 2, 3}.
            if (v && std::sscanf(v, "%d,%d,%d,%d", &top, &right, &bottom, &left) == 4)
                _padding = BMFontPadding{left, top, right, bottom};
        } else if (std::strncmp(line, "common lineHeight", 17) == 0) {
            const char* v = valueAfter(line, "lineHeight=");
            int height, unused;
            const char* w = v ? valueAfter(v, "scaleW=") : nullptr;
            const char* h = w ? valueAfter(w, "scaleH=") : nullptr;
            const char* p = h ? valueAfter(h, "pages=") : nullptr;
            if (p && std::sscanf(v, "%d", &height) == 1 && std::sscanf(w, "%d", &unused) == 1 &&
                std::sscanf(h, "%d", &unused) == 1 && std::sscanf(p, "%d", &unused) == 1)
                _commonHeight = height;
        } else if (std::strncmp(line, "page id", 7) == 0) {
            const char* open = std::strchr(line, '"');
            const char* close = open ? std::strchr(open + 1, '"') : nullptr;
            if (close && close - open - 1 <= 254) setImageName(std::string(open + 1, close), fntFile);
        } else if (std::strncmp(line, "chars c", 7) == 0) {
            // the count is not needed
        } else if (std::strncmp(line, "char", 4) == 0) {
            BMFontDef def;
            const char* keys[] = {
                "id=", "x=", "y=", "width=", "height=", "xoffset=", "yoffset=", "xadvance="};
            const char* values[8];
            const char* from = line;
            bool complete = true;
            // Each key is sought after the previous value, so the eight must stand in this order;
            // the first one missing ends the search and the line is skipped.
            for (int i = 0; i < 8 && complete; ++i) {
                values[i] = valueAfter(from, keys[i]);
                complete = values[i] != nullptr;
                if (complete) from = values[i];
            }
            if (!complete) continue;
            unsigned id;
            float x, y, w, h;
            short xo, yo, xa;
            if (std::sscanf(values[0], "%u", &id) != 1 || std::sscanf(values[1], "%f", &x) != 1 ||
                std::sscanf(values[2], "%f", &y) != 1 || std::sscanf(values[3], "%f", &w) != 1 ||
                std::sscanf(values[4], "%f", &h) != 1 || std::sscanf(values[5], "%hd", &xo) != 1 ||
                std::sscanf(values[6], "%hd", &yo) != 1 || std::sscanf(values[7], "%hd", &xa) != 1)
                continue;
            def.charID = id;
            def.rect = Rect(x, y, w, h);
            def.xOffset = xo, def.yOffset = yo, def.xAdvance = xa;
            addDef(def);
        } else if (std::strncmp(line, "kerning first", 13) == 0) {
            const char* f = valueAfter(line, "first=");
            const char* s = f ? valueAfter(f, "second=") : nullptr;
            const char* a = s ? valueAfter(s, "amount=") : nullptr;
            int first, second, amount;
            if (a && std::sscanf(f, "%d", &first) == 1 && std::sscanf(s, "%d", &second) == 1 &&
                std::sscanf(a, "%d", &amount) == 1)
                _kerning[kerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = amount;
        }
    }
    return true;
}

bool BMFontConfiguration::parseBinary(const unsigned char* data, size_t size, const std::string& fntFile) {
    size_t pos = 4;
    while (pos < size) {
        if (size - pos < 5) {
            logMessage("FONT: bitmap font \"%s\" ends inside a block header", fntFile.c_str());
            return false;
        }
        const unsigned char type = data[pos];
        const uint32_t blockSize = readU32(data + pos + 1);
        pos += 5;
        // Compared with what is left rather than as pos + blockSize, so a huge size cannot wrap
        // around. Past this check the whole block is readable, and each case only has to test its
        // own minimum length.
        if (blockSize > size - pos) {
            logMessage("FONT: bitmap font \"%s\": block %u runs past the end (%u bytes, %zu left)",
                       fntFile.c_str(), type, blockSize, size - pos);
            return false;
        }
        const unsigned char* block = data + pos;
        switch (type) {
            case 1:
                if (blockSize >= 11) _padding = BMFontPadding{block[10], block[7], block[8], block[9]};
                break;
            case 2:
                if (blockSize >= 2) _commonHeight = readU16(block);
                break;
            case 3: {
                // The name ends at the first zero byte, or at the end of the block if there is
                // none; further names in the block are not read.
                const void* end = std::memchr(block, 0, blockSize);
                const size_t length =
                    end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - block) : blockSize;
                setImageName(std::string(reinterpret_cast<const char*>(block), length), fntFile);
                break;
            }
            case 4:
                // Each glyph takes twenty bytes and a shorter remainder is ignored, so a block of
                // 45 bytes gives two glyphs.
                for (uint32_t i = 0; i + 20 <= blockSize; i += 20) {
                    const unsigned char* r = block + i;
                    BMFontDef def;
                    def.charID = readU32(r);
                    def.rect = Rect(readU16(r + 4), readU16(r + 6), readU16(r + 8), readU16(r + 10));
                    def.xOffset = readS16(r + 12);
                    def.yOffset = readS16(r + 14);
                    def.xAdvance = readS16(r + 16);
                    addDef(def);
                }
                break;
            case 5:
                for (uint32_t i = 0; i + 10 <= blockSize; i += 10) {
                    const unsigned char* r = block + i;
                    _kerning[kerningKey(readU32(r), readU32(r + 4))] = readS16(r + 8);
                }
                break;
            default:
                break;
        }
        // Moving on by the stated size also skips unknown block types and any bytes a case left
        // unread.
        pos += blockSize;
    }
    return true;
}

// The cache is keyed by the name exactly as passed and holds its own reference, so the returned
// pointer is borrowed: a caller that needs it after a purge must retain it. A file that fails is
// not cached and is read again next time.
BMFontConfiguration* loadBMFontConfiguration(const std::string& fntFile) {
    auto*& cache = configurationCache();
    if (cache) {
        auto it = cache->find(fntFile);
        if (it != cache->end()) return it->second;
    }
    BMFontConfiguration* config = BMFontConfiguration::create(fntFile);
    if (!config) return nullptr;
    if (!cache) cache = new std::unordered_map<std::string, BMFontConfiguration*>();
    config->retain();
    cache->emplace(fntFile, config);
    return config;
}

void purgeBMFontConfigurations() {
    auto*& cache = configurationCache();
    if (!cache) return;
    // Drops only the cache's references; a configuration retained elsewhere lives on.
    for (auto& entry : *cache) entry.second->release();
    delete cache;
    cache = nullptr;
}

}  // namespace ge2d
