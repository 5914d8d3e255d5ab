/*
 * Converts property-list XML to a Value tree and back. For reading, parse hands the text to
 * tinyxml2, and a Reader then walks the elements: convert handles one element and passes
 * containers to convertDict or convertArray, which call convert again for their children. The
 * first error ends the whole walk, and its message travels up in the Reader. Writing mirrors this:
 * writeDictionary and writeArray append to one string through writeValue, which recurses into
 * nested containers. Kinds with no counterpart on the other side are dropped in both directions
 * instead of failing.
 */
#include "core/files/PropertyList.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

#include "core/files/FilesConfig.h"

namespace ge2d::plist {

namespace {

using tinyxml2::XMLElement;

// Skipped is kept apart from Error so that a container can drop one entry and go on reading the
// rest.
enum class Outcome { Value, Skipped, Error };

struct Reader {
    std::string error;

    // Keeps only the first reason, and returns Error so that a caller can fail in one return
    // statement.
    Outcome fail(const std::string& why) {
        if (error.empty()) error = why;
        return Outcome::Error;
    }

    Outcome convert(const XMLElement* el, int depth, Value* out);
    Outcome convertDict(const XMLElement* el, int depth, Value* out);
    Outcome convertArray(const XMLElement* el, int depth, Value* out);
};

std::string trimmedText(const XMLElement* el) {
    const char* t = el->GetText();
    std::string s = t ? t : "";
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    s = s.substr(b, e - b + 1);
    // std::from_chars accepts no leading plus, so "+5" has to reach it as "5".
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}

// The whole text must be a decimal number: "12a" and an empty text fail and leave *out alone.
// Values wider than 32 bits are wrapped, not refused: 4294967295 gives -1.
bool parseInteger(const std::string& s, int* out) {
    const char* end = s.data() + s.size();
    int64_t v = 0;
    auto r = std::from_chars(s.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end) {
        // Second try for values above the signed 64-bit range: 18446744073709551615 fits only
        // here, and the cast makes it -1. Anything larger is malformed.
        uint64_t u = 0;
        auto ru = std::from_chars(s.data(), end, u);
        if (ru.ec != std::errc() || ru.ptr != end) return false;
        v = static_cast<int64_t>(u);
    }
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));  // kept to its low 32 bits
    return true;
}

// Reads independently of the C locale. Trailing characters ("1.5x") and values out of a double's
// range ("1e999") fail.
bool parseReal(std::string s, double* out) {
    std::string lower = s;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "-infinity") s = "-inf";
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, *out, std::chars_format::general);
    return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

Outcome Reader::convert(const XMLElement* el, int depth, Value* out) {
    const char* name = el->Name();
    // A string's text is taken untrimmed, unlike a number's, since its blanks are part of the
    // value.
    if (std::strcmp(name, "string") == 0) {
        *out = Value(el->GetText() ? el->GetText() : "");
    } else if (std::strcmp(name, "integer") == 0) {
        int v = 0;
        if (!parseInteger(trimmedText(el), &v))
            return fail("malformed <integer> on line " + std::to_string(el->GetLineNum()));
        *out = Value(v);
    } else if (std::strcmp(name, "real") == 0) {
        double v = 0;
        if (!parseReal(trimmedText(el), &v))
            return fail("malformed <real> on line " + std::to_string(el->GetLineNum()));
        *out = Value(v);
    } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        *out = Value(name[0] == 't');
    } else if (std::strcmp(name, "dict") == 0) {
        return convertDict(el, depth, out);
    } else if (std::strcmp(name, "array") == 0) {
        return convertArray(el, depth, out);
    } else if (std::strcmp(name, "data") == 0 || std::strcmp(name, "date") == 0) {
        return Outcome::Skipped;
    } else {
        return fail(std::string("unknown element <") + name + "> on line " +
                    std::to_string(el->GetLineNum()));
    }
    return Outcome::Value;
}

// Reads the children in key and value pairs. The root has depth 0, so kPlistMaxDepth containers
// may nest; the bound keeps the recursion from growing with the input. *out is set only once every
// pair has been read.
Outcome Reader::convertDict(const XMLElement* el, int depth, Value* out) {
    if (depth >= files::kPlistMaxDepth) return fail("containers nested too deeply");
    ValueMap map;
    for (const XMLElement* k = el->FirstChildElement(); k; k = k->NextSiblingElement()) {
        if (std::strcmp(k->Name(), "key") != 0)
            return fail("<dict> entry without <key> on line " + std::to_string(k->GetLineNum()));
        const XMLElement* v = k->NextSiblingElement();
        if (!v) return fail("<key> without a value on line " + std::to_string(k->GetLineNum()));
        Value item;
        Outcome o = convert(v, depth + 1, &item);
        if (o == Outcome::Error) return o;
        // A repeated key keeps its last value; a skipped value leaves no entry for its key.
        if (o == Outcome::Value) map[k->GetText() ? k->GetText() : ""] = std::move(item);
        // Steps onto the value, so that the loop's own step lands on the next key.
        k = v;
    }
    *out = Value(std::move(map));
    return Outcome::Value;
}

Outcome Reader::convertArray(const XMLElement* el, int depth, Value* out) {
    if (depth >= files::kPlistMaxDepth) return fail("containers nested too deeply");
    ValueVector vec;
    for (const XMLElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
        Value item;
        Outcome o = convert(c, depth + 1, &item);
        if (o == Outcome::Error) return o;
        // A skipped element leaves no gap: with a <date> second of three, the third ends up at
        // index 1.
        if (o == Outcome::Value) vec.push_back(std::move(item));
    }
    *out = Value(std::move(vec));
    return Outcome::Value;
}

// ---- writing -----------------------------------------------------------------------------

void escapeInto(std::string* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&':
                *out += "&amp;";
                break;
            case '<':
                *out += "&lt;";
                break;
            case '>':
                *out += "&gt;";
                break;
            // XML readers turn a raw carriage return into a newline, so only the character
            // reference brings it back unchanged.
            case '\r':
                *out += "&#13;";
                break;
            default:
                *out += c;
        }
    }
}

// Gives the fewest digits that read back as the same T, so T matters: the float 0.1f gives "0.1",
// but widened to double it would give "0.10000000149011612".
template <typename T>
std::string shortest(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void writeValue(std::string* out, const Value& v, int depth);

void indent(std::string* out, int depth) {
    out->append(static_cast<size_t>(depth), '\t');
}

// Entries are sorted by key, so the text doesn't depend on the map's iteration order. Pointers
// spare copying the values.
void writeDict(std::string* out, const ValueMap& dict, int depth) {
    std::vector<const ValueMap::value_type*> entries;
    for (const auto& e : dict) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    indent(out, depth);
    *out += "<dict>\n";
    for (const auto* e : entries) {
        Value::Type t = e->second.getType();
        // Must match the types writeValue writes nothing for: a <key> left without its value would
        // make convertDict take the next <key> as the value and fail.
        if (t == Value::Type::NONE || t == Value::Type::BYTE || t == Value::Type::INT_KEY_MAP) continue;
        indent(out, depth + 1);
        *out += "<key>";
        escapeInto(out, e->first);
        *out += "</key>\n";
        writeValue(out, e->second, depth + 1);
    }
    indent(out, depth);
    *out += "</dict>\n";
}

void writeVector(std::string* out, const ValueVector& vec, int depth) {
    indent(out, depth);
    *out += "<array>\n";
    for (const auto& v : vec) writeValue(out, v, depth + 1);
    indent(out, depth);
    *out += "</array>\n";
}

// Nothing is added between the tags and the text, because a string is read back with its blanks.
void writeLeaf(std::string* out, const char* tag, const std::string& text, int depth) {
    indent(out, depth);
    *out += std::string("<") + tag + ">";
    escapeInto(out, text);
    *out += std::string("</") + tag + ">\n";
}

void writeValue(std::string* out, const Value& v, int depth) {
    switch (v.getType()) {
        case Value::Type::INTEGER:
            writeLeaf(out, "integer", std::to_string(v.asInt()), depth);
            break;
        case Value::Type::FLOAT:
            writeLeaf(out, "real", shortest(v.asFloat()), depth);
            break;
        case Value::Type::DOUBLE:
            writeLeaf(out, "real", shortest(v.asDouble()), depth);
            break;
        case Value::Type::BOOLEAN:
            indent(out, depth);
            *out += v.asBool() ? "<true/>\n" : "<false/>\n";
            break;
        case Value::Type::STRING:
            writeLeaf(out, "string", v.asString(), depth);
            break;
        case Value::Type::VECTOR:
            writeVector(out, v.asValueVector(), depth);
            break;
        case Value::Type::MAP:
            writeDict(out, v.asValueMap(), depth);
            break;
        default:
            break;  // none, byte and integer-key maps have no property-list form
    }
}

// Leaves <plist> open; writeDictionary and writeArray close it.
const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

}  // namespace

// *root is set only on success and *error only on failure; error may be null.
bool parse(const char* data, size_t size, Value* root, std::string* error) {
    std::string why;
    // Decoding entities undoes escapeInto, and preserving whitespace keeps the blanks around a
    // string's text.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // Ends up at the element to convert: the first child of <plist>, or the root itself when there
    // is no such wrapper.
    const XMLElement* top = nullptr;
    if (!data || size == 0) {
        why = "no data";
    } else if (doc.Parse(data, size) != tinyxml2::XML_SUCCESS) {
        why = std::string("bad XML (") + doc.ErrorName() + ")";
    } else if (!(top = doc.RootElement())) {
        why = "no root element";
    } else if (std::strcmp(top->Name(), "plist") == 0 && !(top = top->FirstChildElement())) {
        why = "empty <plist>";
    }
    if (why.empty()) {
        Reader reader;
        Value v;
        if (reader.convert(top, 0, &v) == Outcome::Value &&
            (v.getType() == Value::Type::MAP || v.getType() == Value::Type::VECTOR)) {
            *root = std::move(v);
            return true;
        }
        // No error is recorded when the root is a lone scalar or a skipped element, so that case
        // gets its own message.
        why = reader.error.empty() ? "root is not a <dict> or an <array>" : reader.error;
    }
    if (error) *error = why;
    return false;
}

// An empty map still gives a complete document, which parse reads back as an empty map.
std::string writeDictionary(const ValueMap& dict) {
    std::string out = kHeader;
    writeDict(&out, dict, 0);
    return out + "</plist>\n";
}

std::string writeArray(const ValueVector& array) {
    std::string out = kHeader;
    writeVector(&out, array, 0);
    return out + "</plist>\n";
}

}  // namespace ge2d::plist
