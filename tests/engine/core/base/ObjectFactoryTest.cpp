/*
 * Checks that a static TypeEntry makes a type creatable by name and that the first entry for a
 * name is the one that counts. Two small Ref classes serve as the products, so a dynamic_cast
 * tells which create function ran. Created objects belong to the current autorelease pool, and
 * each test that makes one clears that pool before it ends.
 */
#include <gtest/gtest.h>

#include "core/base/AutoreleasePool.h"
#include "core/base/ObjectFactory.h"
#include "core/base/Ref.h"

namespace ge2d {
namespace {

class First : public Ref {
public:
    static Ref* create() { return (new First())->autorelease(); }
};
class Second : public Ref {
public:
    static Ref* create() { return (new Second())->autorelease(); }
};

// Registered at program start, before any test runs, as the widget classes do.
ObjectFactory::TypeEntry s_layoutEntry("FactoryTestLayout", &First::create);
// Static objects in one source file are initialised in the order they are defined, so this
// duplicate name always arrives after First's entry. Swapping the two lines would change the type
// the test gets.
ObjectFactory::TypeEntry s_layoutAgain("FactoryTestLayout", &Second::create);

TEST(ObjectFactory, StaticRecordsRegisterAtStartAndFirstWins) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, ObjectFactory::getInstance());
    EXPECT_TRUE(factory->isRegistered("FactoryTestLayout"));
    Ref* made = factory->createObject("FactoryTestLayout");
    EXPECT_NE(dynamic_cast<First*>(made), nullptr);
    EXPECT_EQ(made->getReferenceCount(), 1u);  // autoreleased by its create function
    // The pool holds the only reference, so made must not be used after this.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(ObjectFactory, RegisterTypeKeepsItsOwnCopy) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    {
        ObjectFactory::TypeEntry local("FactoryTestScoped", &Second::create);
    }  // the record is gone; the factory's copy stays
    Ref* made = factory->createObject("FactoryTestScoped");
    EXPECT_NE(dynamic_cast<Second*>(made), nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(factory->createObject("FactoryTestUnknown"), nullptr);
    EXPECT_FALSE(factory->isRegistered("FactoryTestUnknown"));
}

}  // namespace
}  // namespace ge2d
