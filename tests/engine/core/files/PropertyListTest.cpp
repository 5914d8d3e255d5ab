// Property lists: reading every element kind into values, refusing malformed lists,
// writing values back, and where FileUtils finds them (pack or disk).

#include "FilesTestSupport.h"
#include "core/files/PropertyList.h"
#include "core/files/ResourcePackBuilder.h"

namespace ge2d::test {
namespace {

// Checks property lists from both ends. The read tests wrap fragments with the helper below and
// parse them from memory, while the write tests save to a scratch file and load it again through
// FileUtils, so a fault in either half can fail a round trip. The pack test builds its own
// game.data under the bundle and loads it before reading. Only the last test compares the writer's
// exact text, with no reader involved.
std::string plist(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + inner + "</plist>";
}

class PropertyListRead : public FilesTest {
protected:
    // Parses straight from memory, so no file or search path plays a part; the length is passed
    // along with the pointer.
    ValueMap fromText(const std::string& text) {
        return fu->getValueMapFromData(text.data(), static_cast<int>(text.size()));
    }
};

TEST_F(PropertyListRead, ElementsBecomeTypedValues) {
    ValueMap m =
        fromText(plist("<dict>"
                       "<key>s</key><string>  two  spaces &amp; more </string>"
                       "<key>t</key><true/><key>f</key><false/>"
                       "<key>r</key><real>2.5</real><key>i</key><integer>-7</integer>"
                       "<key>big</key><integer>4294967297</integer>"
                       "<key>empty</key><string></string>"
                       "<key>d</key><dict><key>k</key><integer>1</integer></dict>"
                       "<key>a</key><array><string>x</string><data>AAAA</data><integer>2</integer></array>"
                       "<key>bin</key><data>AAAA</data><key>when</key><date>2020-01-01T00:00:00Z</date>"
                       "</dict>"));
    // The integer 4294967297 is 2^32 + 1, which is why the "big" row expects 1.
    struct Case {
        const char* key;
        Value::Type type;
        std::string text;
    } cases[] = {
        {"s", Value::Type::STRING, "  two  spaces & more "},
        {"t", Value::Type::BOOLEAN, "true"},
        {"f", Value::Type::BOOLEAN, "false"},
        {"r", Value::Type::DOUBLE, "2.5"},
        {"i", Value::Type::INTEGER, "-7"},
        {"big", Value::Type::INTEGER, "1"},  // cut to its low 32 bits
        {"empty", Value::Type::STRING, ""},
        {"d", Value::Type::MAP, ""},
        {"a", Value::Type::VECTOR, ""},
    };
    for (const auto& c : cases) {
        // The count comes first because m[...] would insert a default value for a missing key.
        ASSERT_EQ(m.count(c.key), 1u) << c.key;
        EXPECT_EQ(m[c.key].getType(), c.type) << c.key;
        // Maps and vectors carry an empty text in the table and skip this check; the STRING test
        // keeps the "empty" row compared.
        if (!c.text.empty() || c.type == Value::Type::STRING) {
            EXPECT_EQ(m[c.key].asString(), c.text) << c.key;
        }
    }
    EXPECT_EQ(m.size(), std::size(cases));  // data and date are left out
    EXPECT_EQ(m["d"].asValueMap().at("k").asInt(), 1);
    const ValueVector& a = m["a"].asValueVector();
    // The data element in the middle is dropped, so the integer moves from position 2 to position
    // 1.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].asString(), "x");
    EXPECT_EQ(a[1].asInt(), 2);
}

TEST_F(PropertyListRead, MalformedListsGiveNothingAndOneLine) {
    // All 80 arrays are closed again, so the text is well-formed XML and only its nesting can be
    // the reason for refusal.
    std::string deep;
    for (int i = 0; i < 80; ++i) deep += "<array>";
    for (int i = 0; i < 80; ++i) deep += "</array>";
    // "12abc" and "1.5.2" begin with valid numbers, so a conversion that stopped at the first bad
    // character would let them through.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<plist><dict>",
        plist(""),
        plist("<dict><key>a</key></dict>"),
        plist("<dict><integer>1</integer></dict>"),
        plist("<dict><key>a</key><integer>12abc</integer></dict>"),
        plist("<dict><key>a</key><real>1.5.2</real></dict>"),
        plist("<dict><key>a</key><blob/></dict>"),
        plist("<string>root is a leaf</string>"),
        plist("<array><string>not a dict</string></array>"),
        plist("<dict><key>a</key>" + deep + "</dict>"),
    };
    for (const auto& text : cases) {
        // Counts add up across cases unless the log is cleared. Text of no bytes is refused
        // silently; every other case logs exactly one line.
        LogCapture::clear();
        EXPECT_TRUE(fromText(text).empty()) << text;
        EXPECT_EQ(LogCapture::count("PLIST:"), text.empty() ? 0 : 1) << text;
    }
}

class PropertyListWrite : public FilesTest {};

TEST_F(PropertyListWrite, DictionariesRoundTripWithoutUnwritableValues) {
    ValueMap inner;
    inner["n"] = Value(3);
    ValueMapIntKey byNumber;
    byNumber[1] = Value(1);
    ValueMap m;
    m["int"] = Value(-42);
    m["float"] = Value(0.1f);
    // Far below the range of a float: passing through one would turn it into 0.
    m["double"] = Value(1e-300);
    m["yes"] = Value(true);
    // An XML parser normalises a literal CR LF to a single LF, so this text shows whether the
    // carriage return survives the trip.
    m["text"] = Value("<a & b>\r\n\ttab");
    m["list"] = Value(ValueVector{Value(1), Value("two"), Value(), Value(ValueMap(inner))});
    m["map"] = Value(inner);
    m["none"] = Value();
    m["byte"] = Value(static_cast<unsigned char>(7));
    m["intkeys"] = Value(byNumber);
    const std::string path = scratch + "out.plist";
    ASSERT_TRUE(fu->writeValueMapToFile(m, path));
    ValueMap back = fu->getValueMapFromFile(path);
    // Ten entries went in and three have no written form. Size and absence are checked before any
    // back[...] lookup, which could add keys.
    EXPECT_EQ(back.size(), 7u);
    EXPECT_EQ(back.count("none") + back.count("byte") + back.count("intkeys"), 0u);
    EXPECT_EQ(back["int"].asInt(), -42);
    EXPECT_EQ(back["float"].asFloat(), 0.1f);
    EXPECT_EQ(back["double"].asDouble(), 1e-300);
    EXPECT_EQ(back["yes"].getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(back["text"].asString(), "<a & b>\r\n\ttab");
    const ValueVector& list = back["list"].asValueVector();
    ASSERT_EQ(list.size(), 3u);  // the none element is dropped
    EXPECT_EQ(list[1].asString(), "two");
    // The map was at index 3 and moves to 2 once the none element before it is gone.
    EXPECT_EQ(list[2].asValueMap().at("n").asInt(), 3);
    // Writing what was just read must lose nothing more: the lookups above touched only existing
    // keys, so the count stays 7.
    EXPECT_TRUE(fu->writeToFile(back, path));
    EXPECT_EQ(fu->getValueMapFromFile(path).size(), 7u);
}

TEST_F(PropertyListWrite, ArraysRoundTrip) {
    const ValueVector v = {Value(1), Value(2.5), Value("x"), Value(ValueVector{Value(false)})};
    const std::string path = scratch + "arr.plist";
    ASSERT_TRUE(fu->writeValueVectorToFile(v, path));
    ValueVector back = fu->getValueVectorFromFile(path);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[1].asDouble(), 2.5);
    EXPECT_FALSE(back[3].asValueVector().at(0).asBool());
    EXPECT_TRUE(fu->getValueMapFromFile(path).empty());  // an array is not a dictionary
}

class PropertyListFiles : public FilesTest {};

TEST_F(PropertyListFiles, PackedDictionariesAreReadButPackedArraysAreNot) {
    ResourcePackBuilder builder;
    builder.addFile("sheet.plist", bytesOf(plist("<dict><key>w</key><integer>64</integer></dict>")));
    builder.addFile("list.plist", bytesOf(plist("<array><integer>1</integer></array>")));
    ::mkdir((bundle + "res").c_str(), 0755);
    ASSERT_TRUE(builder.writeTo(bundle + "res/game.data"));
    // The pack lies in res/, so that folder joins the search paths before the load.
    fu->addSearchPath("res/");
    fu->loadResourcePack();
    EXPECT_EQ(fu->getValueMapFromFile("sheet.plist")["w"].asInt(), 64);
    // Packed files are keyed by base name, so a folder in front of the name makes no difference.
    EXPECT_EQ(fu->getValueMapFromFile("sprites/sheet.plist")["w"].asInt(), 64);
    // The list exists only in the pack, and the array reader does not look there.
    EXPECT_TRUE(fu->getValueVectorFromFile("list.plist").empty());
}

TEST(PropertyListText, WriterOutputIsAStableXmlPropertyList) {
    ValueMap m;
    // Added in the order b, a, yet expected as a, b: the output does not follow the order of
    // insertion.
    m["b"] = Value(1);
    m["a"] = Value("x");
    // Before "::" the compiler looks up only namespaces and types, so this plist is the namespace
    // and not the helper function above.
    EXPECT_EQ(plist::writeDictionary(m),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<string>x</string>\n\t<key>b</key>\n"
              "\t<integer>1</integer>\n</dict>\n</plist>\n");
}

}  // namespace
}  // namespace ge2d::test
