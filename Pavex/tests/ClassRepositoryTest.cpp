// The class repository and the persistent class registry.

#include "PavexTestSupport.h"

#include <Pavex/PavexClassRepository.h>
#include <Pavex/PavexClasses.h>

#include <gtest/gtest.h>

#include <memory>

namespace PavexRepositoryTest {

class TPlainThing : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TPlainThing, Pavex::TObject)
};
PAVEX_DEFINE_CLASS(TPlainThing)

class TStoredThing : public Pavex::TPersistent {
    PAVEX_DECLARE_CLASS(TStoredThing, Pavex::TPersistent)
};
PAVEX_DEFINE_CLASS(TStoredThing)

class TAbstractThing : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TAbstractThing, Pavex::TObject)

public:
    // The pure virtual method makes the class impossible to construct, which is what the CanCreate
    // check relies on.
    virtual void Do() = 0;
};
PAVEX_DEFINE_CLASS(TAbstractThing)

namespace {

// The base lets a failed precondition arrive as an EPavexAssertionFailed exception, which the
// tests can catch and compare by text.
class ClassRepositoryTest : public PavexTesting::ThrowingContracts {};

TEST_F(ClassRepositoryTest, ClassReferencesKnowNamesAncestorsAndConstructors)
{
    const Pavex::TClass* plain = TPlainThing::StaticClass();
    EXPECT_STREQ(plain->ClassName(), "TPlainThing");
    EXPECT_TRUE(plain->InheritsFrom(Pavex::TObject::StaticClass()));
    EXPECT_FALSE(plain->InheritsFrom(Pavex::TPersistent::StaticClass()));
    EXPECT_FALSE(TAbstractThing::StaticClass()->CanCreate());
    // Create returns a plain pointer that the caller owns. The checks below go through the base
    // pointer, so they show that the object itself knows its real class.
    std::unique_ptr<Pavex::TObject> made(plain->Create());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->ClassType(), plain);
    EXPECT_EQ(made->ClassName(), "TPlainThing");
    EXPECT_TRUE(Pavex::Is<Pavex::TObject>(made.get()));
    EXPECT_FALSE(Pavex::Is<Pavex::TPersistent>(made.get()));
}

TEST_F(ClassRepositoryTest, RegisteringAndFindingByName)
{
    Pavex::TClassRepository& repository = Pavex::ClassRepository();
    EXPECT_EQ(&repository, &Pavex::ClassRepository());
    repository.RegisterClass(TPlainThing::StaticClass());
    // Registering twice is allowed, both in separate calls and within one list as below.
    repository.RegisterClass(TPlainThing::StaticClass());
    Pavex::RegisterClasses({TStoredThing::StaticClass(), TStoredThing::StaticClass()});
    EXPECT_TRUE(repository.IsRegistered(TPlainThing::StaticClass()));
    EXPECT_TRUE(repository.IsRegistered(TStoredThing::StaticClass()));
    // Without regard to case; a plain class from the repository's own list,
    // a persistent one through the persistent registry.
    EXPECT_EQ(repository.GetClass("tplainthing"), TPlainThing::StaticClass());
    EXPECT_EQ(repository.FindClass("TSTOREDTHING"), TStoredThing::StaticClass());
    EXPECT_EQ(Pavex::GetPersistentClass("TStoredThing"), TStoredThing::StaticClass());
    // The persistent registry does not answer for a plain class, although the repository answers
    // for both kinds.
    EXPECT_EQ(Pavex::GetPersistentClass("TPlainThing"), nullptr);
    // The two lookups differ on an unknown name: GetClass returns null, while FindClass throws. An
    // empty name breaks a precondition of GetClass instead of counting as unknown.
    EXPECT_EQ(repository.GetClass("TNoSuchThing"), nullptr);
    PAVEX_EXPECT_THROW_TEXT(repository.FindClass("TNoSuchThing"), Pavex::EClassNotFound,
                            "Class TNoSuchThing not found");
    PAVEX_EXPECT_THROW_TEXT(repository.GetClass(""), Pavex::EPavexAssertionFailed, "PRE: AClassName <> EmptyStr");
    PAVEX_EXPECT_THROW_TEXT(repository.RegisterClass(nullptr), Pavex::EPavexAssertionFailed, "PRE: Assigned(AClass)");
    EXPECT_EQ(Pavex::FindClass("TPlainThing"), TPlainThing::StaticClass());
}

TEST_F(ClassRepositoryTest, TheSingletonIsNotDestroyedDirectly)
{
    // The refusal must come before any destruction, since the same instance is used again
    // afterwards.
    PAVEX_EXPECT_THROW_TEXT(Pavex::ClassRepository().Free(), Pavex::EPavexAssertionFailed,
                            "Class is a Singleton. Do not destroy directly.");
    // Still there and working.
    Pavex::ClassRepository().RegisterClass(TPlainThing::StaticClass());
    EXPECT_TRUE(Pavex::ClassRepository().IsRegistered(TPlainThing::StaticClass()));
}

TEST_F(ClassRepositoryTest, AssigningUnrelatedPersistentsRaisesTheConversionError)
{
    TStoredThing a;
    Pavex::TPersistent b;
    // The message names the source first and the target second, although Assign is called on the
    // target.
    PAVEX_EXPECT_THROW_TEXT(b.Assign(&a), Pavex::EConvertError, "Cannot assign a TStoredThing to a TPersistent");
}

} // namespace
} // namespace PavexRepositoryTest
