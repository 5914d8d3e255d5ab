#pragma once
// Value: the engine's variant. One scalar, string or container of further values with a
// type code; it owns its string or container and copies deeply. Property lists, the
// configuration and the console's reports are made of these.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge2d {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

class Value {
public:
    // The codes are stable: saved and compared as plain numbers.
    enum class Type : int32_t {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        FLOAT = 3,
        DOUBLE = 4,
        BOOLEAN = 5,
        STRING = 6,
        VECTOR = 7,
        MAP = 8,
        INT_KEY_MAP = 9,
    };

    // A shared none value, handy as a "not found" answer.
    static const Value Null;

    constexpr Value() : _field{}, _type(Type::NONE) {}
    explicit Value(unsigned char v);
    Value(int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    Value(const char* v);  // null gives an empty string
    Value(const std::string& v);
    Value(std::string&& v);
    Value(const ValueVector& v);
    Value(ValueVector&& v);
    Value(const ValueMap& v);
    Value(ValueMap&& v);
    Value(const ValueMapIntKey& v);
    Value(ValueMapIntKey&& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Drops any owned object and becomes none.
    void clear();
    // Changes the type; to the current type it keeps the contents, otherwise the value
    // starts afresh (an empty string or container for the owning types).
    void reset(Type type);

    // Conversions; none of them changes the value. A type a view does not cover gives
    // 0, 0.0, false or the empty string.
    unsigned char asByte() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // The owned container. On a value of another type these log once per call and give a
    // shared empty container (the const forms) or one owned by the calling thread that is
    // emptied on each such call (the non-const forms); the value itself is not changed.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asValueMapIntKey();
    const ValueMapIntKey& asValueMapIntKey() const;

    // A readable dump: nested containers indented by tabs, one line per element.
    std::string getDescription() const;

private:
    void copyFrom(const Value& other);

    // doubleVal first: initialising it zeroes all 8 bytes.
    union Payload {
        double doubleVal;
        unsigned char byteVal;
        int intVal;
        float floatVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    Payload _field;
    Type _type;
};

}  // namespace ge2d
