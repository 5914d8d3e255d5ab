#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/util/ByteBuffer.h"

namespace ge2d {
namespace {

// A malloc block holding `text`, as a file read would produce.
unsigned char* mallocCopy(const std::string& text) {
    auto* block = static_cast<unsigned char*>(std::malloc(text.size()));
    std::memcpy(block, text.data(), text.size());
    return block;
}

std::string contents(const ByteBuffer& b) {
    return b.isNull()
               ? std::string()
               : std::string(reinterpret_cast<const char*>(b.getBytes()), static_cast<size_t>(b.getSize()));
}

TEST(ByteBuffer, CopyOfNothingLeavesAnEmptyBuffer) {
    const unsigned char data[] = {1, 2, 3};
    for (int64_t n : {int64_t{0}, int64_t{-1}, INT64_MIN}) {
        ByteBuffer b;
        b.copy(data, 3);
        b.copy(data, n);
        EXPECT_TRUE(b.isNull()) << n;
        EXPECT_EQ(b.getBytes(), nullptr) << n;
        EXPECT_EQ(b.getSize(), 0) << n;
    }
    ByteBuffer fromNull;
    fromNull.copy(nullptr, 5);
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_TRUE(ByteBuffer::Null.isNull());
}

TEST(ByteBuffer, CopiesAreDeep) {
    ByteBuffer a;
    a.copy(reinterpret_cast<const unsigned char*>("hello"), 5);
    ByteBuffer b(a);
    ByteBuffer c;
    c = a;
    EXPECT_NE(a.getBytes(), b.getBytes());
    EXPECT_NE(a.getBytes(), c.getBytes());
    b.getBytes()[0] = 'j';
    EXPECT_EQ(contents(a), "hello");
    EXPECT_EQ(contents(b), "jello");
    EXPECT_EQ(contents(c), "hello");

    ByteBuffer& alias = c;
    c = alias;
    EXPECT_EQ(contents(c), "hello");

    // A copy of part of its own block reads it before freeing it.
    c.copy(c.getBytes() + 1, 3);
    EXPECT_EQ(contents(c), "ell");
}

TEST(ByteBuffer, MovesHandOverTheBlockAndFreeTheOldOne) {
    ByteBuffer source;
    source.fastSet(mallocCopy("moved"), 5);
    unsigned char* block = source.getBytes();

    ByteBuffer target;
    target.copy(reinterpret_cast<const unsigned char*>("old"), 3);  // leaks if not freed
    target.moveAssign(source);
    EXPECT_EQ(target.getBytes(), block);
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(source.getBytes(), nullptr);

    ByteBuffer constructed(std::move(target));
    EXPECT_EQ(constructed.getBytes(), block);
    EXPECT_EQ(target.getSize(), 0);  // NOLINT(bugprone-use-after-move)

    ByteBuffer assigned;
    assigned.copy(reinterpret_cast<const unsigned char*>("x"), 1);
    assigned = std::move(constructed);
    EXPECT_EQ(contents(assigned), "moved");

    int64_t size = 0;
    unsigned char* taken = assigned.takeBytes(&size);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(assigned.isNull());
    std::free(taken);
}

TEST(ByteBuffer, FastSetAdoptsAndReplacesWithoutLeaking) {
    // The leak checker fails this test if a replaced or adopted block is not freed.
    ByteBuffer b;
    b.fastSet(mallocCopy("first"), 5);
    EXPECT_EQ(contents(b), "first");
    b.fastSet(mallocCopy("second"), 6);
    EXPECT_EQ(contents(b), "second");
    b.fastSet(b.getBytes(), 3);  // re-adopting its own block only changes the size
    EXPECT_EQ(contents(b), "sec");
    b.fastSet(mallocCopy("z"), 0);  // adopted even when empty, so still freed
    EXPECT_TRUE(b.isNull());
    EXPECT_NE(b.getBytes(), nullptr);
    b.clear();
    EXPECT_EQ(b.getBytes(), nullptr);
}

}  // namespace
}  // namespace ge2d
