// Value: construction and ownership, conversions, container access, the text dump.

#include "core/util/Value.h"

#include <cmath>
#include <climits>
#include <locale>
#include <sstream>

#include "core/base/Log.h"
#include "core/util/Utils.h"

namespace ge2d {

namespace {

constexpr int kFloatDigits = 7;
constexpr int kDoubleDigits = 16;

// The names stand in the order of the enum's values, so a new type needs its name at the same
// place and a larger bound below.
const char* typeName(Value::Type type) {
    static const char* const names[] = {"none",    "byte",   "integer", "float", "double",
                                        "boolean", "string", "vector",  "map",   "integer-key map"};
    int index = static_cast<int>(type);
    return (index >= 0 && index < 10) ? names[index] : "unknown";
}

// Truncates toward zero; NaN gives 0 and values beyond int clamp to its ends.
int clampToInt(double v) {
    // The range is settled before the cast, because casting NaN or a value beyond int is
    // undefined. 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Without the classic locale the stream would take the global C++ one, which may write a decimal
// comma or group digits. The precision counts significant digits, not decimals: at 7 the float
// 12345678 reads 1.234568e+07, and at 16 the double 0.1 still reads 0.1.
template <typename T>
std::string toText(T v, int precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(precision);
    out << v;
    return out.str();
}

void logWrongContainer(const char* wanted, Value::Type actual) {
    logMessage("VALUE: asked for a %s of a %s value; using an empty one", wanted, typeName(actual));
}

// Stand-ins for the container views on a value of another type.
template <typename C>
const C& sharedEmpty() {
    // One constant object per container type, shared by all threads since nobody can write to it.
    static const C empty;
    return empty;
}

// Gives a writable container that belongs to no value: what a caller puts in it is gone at the
// next call for the same type on this thread. Two such references on one thread are the same
// object. Being per thread, it needs no lock.
template <typename C>
C& scratchEmpty() {
    thread_local C scratch;
    scratch.clear();
    return scratch;
}

std::string makeIndent(int depth) {
    return std::string(static_cast<size_t>(depth), '\t');
}

// Declared ahead because describing a value and describing a map's entries call each other, down
// to whatever depth the containers nest.
void describeValue(const Value& v, int depth, std::string& out);

template <typename Map>
void describeEntries(const Map& entries, int depth, std::string& out);

void describeValue(const Value& v, int depth, std::string& out) {
    switch (v.getType()) {
        case Value::Type::VECTOR: {
            // A nested container follows its "key: " on the same line, so it first moves to a new
            // one; at depth 0 there is nothing to move away from. A vector of 1 and 2 reads "[",
            // "0: 1", "1: 2", "]", one to a line, the elements one tab in.
            if (depth > 0) out += "\n";
            out += makeIndent(depth) + "[\n";
            int i = 0;
            for (const Value& element : v.asValueVector()) {
                out += makeIndent(depth + 1) + std::to_string(i++) + ": ";
                describeValue(element, depth + 1, out);
            }
            out += makeIndent(depth) + "]\n";
            break;
        }
        case Value::Type::MAP:
            describeEntries(v.asValueMap(), depth, out);
            break;
        case Value::Type::INT_KEY_MAP:
            describeEntries(v.asValueMapIntKey(), depth, out);
            break;
        default:
            out += v.asString() + "\n";
            break;
    }
}

// Both overloads must stand before describeEntries(): for int and std::string keys, lookup by
// argument type would not find them in this namespace later.
std::string keyText(const std::string& key) {
    return key;
}
std::string keyText(int key) {
    return std::to_string(key);
}

template <typename Map>
void describeEntries(const Map& entries, int depth, std::string& out) {
    if (depth > 0) out += "\n";
    out += makeIndent(depth) + "{\n";
    for (const auto& entry : entries) {
        out += makeIndent(depth + 1) + keyText(entry.first) + ": ";
        describeValue(entry.second, depth + 1, out);
    }
    out += makeIndent(depth) + "}\n";
}

}  // namespace

const Value Value::Null;

// ---- construction and ownership ----

Value::Value(unsigned char v) : Value() {
    _type = Type::BYTE;
    _field.byteVal = v;
}

Value::Value(int v) : Value() {
    _type = Type::INTEGER;
    _field.intVal = v;
}

Value::Value(float v) : Value() {
    _type = Type::FLOAT;
    _field.floatVal = v;
}

Value::Value(double v) : Value() {
    _type = Type::DOUBLE;
    _field.doubleVal = v;
}

Value::Value(bool v) : Value() {
    _type = Type::BOOLEAN;
    _field.boolVal = v;
}

// A null pointer gives an empty string value, not a NONE one.
Value::Value(const char* v) : Value() {
    reset(Type::STRING);
    if (v) *_field.strVal = v;
}

// In the constructors that allocate, reset() reads _type, so the delegation to Value() has to come
// first. It also counts as a finished construction: if the copy throws, the destructor runs and
// frees the new object.
Value::Value(const std::string& v) : Value() {
    reset(Type::STRING);
    *_field.strVal = v;
}

Value::Value(std::string&& v) : Value() {
    reset(Type::STRING);
    *_field.strVal = std::move(v);
}

Value::Value(const ValueVector& v) : Value() {
    reset(Type::VECTOR);
    *_field.vectorVal = v;
}

Value::Value(ValueVector&& v) : Value() {
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(v);
}

Value::Value(const ValueMap& v) : Value() {
    reset(Type::MAP);
    *_field.mapVal = v;
}

Value::Value(ValueMap&& v) : Value() {
    reset(Type::MAP);
    *_field.mapVal = std::move(v);
}

Value::Value(const ValueMapIntKey& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = v;
}

Value::Value(ValueMapIntKey&& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(v);
}

// reset() makes the empty string or container that copyFrom() then assigns into. Containers are
// copied deeply, element by element, so the two values share nothing.
Value::Value(const Value& other) : Value() {
    reset(other._type);
    copyFrom(other);
}

// The source is left as NONE, its contents now owned by this value.
Value::Value(Value&& other) noexcept : Value() {
    *this = std::move(other);
}

Value::~Value() {
    clear();
}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    if (other._type >= Type::STRING && _type >= Type::STRING) {
        // The source may live inside what this value owns: copy it out before the old
        // contents go.
        Value copy(other);
        // This goes to the move assignment, so the old contents are freed only once the copy is
        // complete.
        return *this = std::move(copy);
    }
    reset(other._type);
    copyFrom(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // Detach the source first: it may be an element of a container this value owns.
    Payload taken = other._field;
    // The payload is a plain union copy, so the source must become NONE before clear() runs;
    // otherwise both values would own, and delete, the same object.
    Type takenType = other._type;
    other._field.doubleVal = 0;
    other._type = Type::NONE;
    clear();
    _field = taken;
    _type = takenType;
    return *this;
}

// Expects _type to equal other._type already, as after reset(other._type): the heap cases assign
// through pointers that must exist. It does not set _type itself.
void Value::copyFrom(const Value& other) {
    switch (other._type) {
        case Type::BYTE:
            _field.byteVal = other._field.byteVal;
            break;
        case Type::INTEGER:
            _field.intVal = other._field.intVal;
            break;
        case Type::FLOAT:
            _field.floatVal = other._field.floatVal;
            break;
        case Type::DOUBLE:
            _field.doubleVal = other._field.doubleVal;
            break;
        case Type::BOOLEAN:
            _field.boolVal = other._field.boolVal;
            break;
        case Type::STRING:
            *_field.strVal = *other._field.strVal;
            break;
        case Type::VECTOR:
            *_field.vectorVal = *other._field.vectorVal;
            break;
        // Map assignment copies the maximum load factor along with the entries.
        case Type::MAP:
            *_field.mapVal = *other._field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            *_field.intKeyMapVal = *other._field.intKeyMapVal;
            break;
        case Type::NONE:
            break;
    }
}

// Deleting a container destroys its elements, which clear themselves in turn. The value ends as
// NONE, so clearing it again deletes nothing.
void Value::clear() {
    switch (_type) {
        case Type::STRING:
            delete _field.strVal;
            break;
        case Type::VECTOR:
            delete _field.vectorVal;
            break;
        case Type::MAP:
            delete _field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete _field.intKeyMapVal;
            break;
        default:
            break;
    }
    _field.doubleVal = 0;
    _type = Type::NONE;
}

// Does nothing when the type already matches, so the old contents stay; callers assign over them.
// Otherwise a heap type gets a new empty object, and a plain type a zeroed field.
void Value::reset(Type type) {
    if (_type == type) return;
    clear();
    switch (type) {
        case Type::STRING:
            _field.strVal = new std::string();
            break;
        case Type::VECTOR:
            _field.vectorVal = new ValueVector();
            break;
        case Type::MAP:
            _field.mapVal = new ValueMap();
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal = new ValueMapIntKey();
            break;
        default:
            break;
    }
    // Set last: if an allocation above throws, the value is still NONE and owns nothing.
    _type = type;
}

// ---- conversions ----

unsigned char Value::asByte() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        default:
            // Keeps the low eight bits of the integer: 300 gives 44 and -1 gives 255.
            return static_cast<unsigned char>(asInt());
    }
}

// Fractions are cut toward zero and large values clamp. Text is read up to its first non-digit, so
// "12px" gives 12 and "3.9" gives 3. NONE and the containers give 0.
int Value::asInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::FLOAT:
            return clampToInt(_field.floatVal);
        case Type::DOUBLE:
            return clampToInt(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            return engineAtoi(_field.strVal->c_str());
        default:
            return 0;
    }
}

float Value::asFloat() const {
    switch (_type) {
        case Type::FLOAT:
            return _field.floatVal;
        case Type::STRING:
            return static_cast<float>(engineAtof(_field.strVal->c_str()));
        default:
            // Bytes, integers, doubles and booleans go by way of double, so an integer above 2^24
            // may be rounded to the nearest float.
            return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING:
            // Text keeps at most seven fraction digits even as a double, so a double written with
            // asString() and read back here can lose digits.
            return engineAtof(_field.strVal->c_str());
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal != 0;
        case Type::INTEGER:
            return _field.intVal != 0;
        case Type::FLOAT:
            return _field.floatVal != 0.0f;
        case Type::DOUBLE:
            return _field.doubleVal != 0.0;
        case Type::BOOLEAN:
            return _field.boolVal;
        case Type::STRING:
            // An exact comparison with two texts, not a number test: "0.0" and "False" are both
            // true.
            return *_field.strVal != "0" && *_field.strVal != "false";
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::BYTE:
            // A byte becomes the character with that code, not its number: 65 gives "A", while an
            // integer 65 gives "65".
            return std::string(1, static_cast<char>(_field.byteVal));
        case Type::INTEGER:
            return std::to_string(_field.intVal);
        case Type::FLOAT:
            return toText(_field.floatVal, kFloatDigits);
        case Type::DOUBLE:
            return toText(_field.doubleVal, kDoubleDigits);
        case Type::BOOLEAN:
            return _field.boolVal ? "true" : "false";
        case Type::STRING:
            return *_field.strVal;
        // NONE and the containers give no text here; getDescription() is what writes out a
        // container's contents.
        default:
            return std::string();
    }
}

// ---- containers ----

ValueVector& Value::asValueVector() {
    // A reference to the value's own container, so changes through it change the value. It dies
    // with the contents when the value is cleared or takes another type.
    if (_type == Type::VECTOR) return *_field.vectorVal;
    logWrongContainer("vector", _type);
    return scratchEmpty<ValueVector>();
}

const ValueVector& Value::asValueVector() const {
    if (_type == Type::VECTOR) return *_field.vectorVal;
    logWrongContainer("vector", _type);
    // On a const value the wrong type yields the shared constant, which stays valid, where the
    // non-const form yields a scratch object that later calls empty.
    return sharedEmpty<ValueVector>();
}

ValueMap& Value::asValueMap() {
    if (_type == Type::MAP) return *_field.mapVal;
    logWrongContainer("map", _type);
    // Asking for a map does not turn the value into one: entries added to this scratch map never
    // reach the value.
    return scratchEmpty<ValueMap>();
}

const ValueMap& Value::asValueMap() const {
    if (_type == Type::MAP) return *_field.mapVal;
    logWrongContainer("map", _type);
    return sharedEmpty<ValueMap>();
}

ValueMapIntKey& Value::asValueMapIntKey() {
    // Maps with integer keys and maps with string keys are separate types; neither view converts
    // the other.
    if (_type == Type::INT_KEY_MAP) return *_field.intKeyMapVal;
    logWrongContainer("integer-key map", _type);
    return scratchEmpty<ValueMapIntKey>();
}

const ValueMapIntKey& Value::asValueMapIntKey() const {
    if (_type == Type::INT_KEY_MAP) return *_field.intKeyMapVal;
    logWrongContainer("integer-key map", _type);
    return sharedEmpty<ValueMapIntKey>();
}

std::string Value::getDescription() const {
    // The dump starts on a line of its own, so an integer 5 gives a newline, "5" and a newline.
    std::string out = "\n";
    describeValue(*this, 0, out);
    return out;
}

}  // namespace ge2d
