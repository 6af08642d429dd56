/*
 * Tests the type identifiers that objects carry and the list of them that records an object's
 * class chain. Type pairs a borrowed text pointer with its size and hash; BaseObj holds an array
 * of Types, which constructors extend through AddType as they run from base to derived. The sample
 * classes below give chains of known content, and ExpectHierarchy compares a chain with the names
 * expected. Copies, moves and self-assignment are checked on both levels, including what a
 * moved-from object still answers.
 */
#include "nqs/BaseObj.h"
#include "nqs/Str.h"
#include "nqs/Type.h"

#include <gtest/gtest.h>

#include <utility>

using namespace nqs;

namespace
{
	// A small class chain in the library's pattern: each constructor names its class.
	class Animal : public BaseObj
	{
	public:
		Animal() { AddType("Animal"); }
		// The caller owns the new object and has to delete it.
		BaseObj* Clone() const override { return new Animal(*this); }
	};

	class Dog : public Animal
	{
	public:
		// Runs after the constructors of Animal and BaseObj, and each new name goes in front: the
		// chain reads Dog, Animal, BaseObj.
		Dog() { AddType("Dog"); }
		BaseObj* Clone() const override { return new Dog(*this); }
	};

	class Plant : public BaseObj
	{
	public:
		Plant() { AddType("Plant"); }
	};

	// Adds a name that an ancestor already added.
	class Repeats : public Animal
	{
	public:
		// The name is already in the chain, so the chain stays at Animal, BaseObj instead of
		// growing to three.
		Repeats() { AddType("Animal"); }
	};

	void ExpectHierarchy(const BaseObj& obj, std::initializer_list<const char*> names)
	{
		// A failed ASSERT leaves this helper but not the calling test. It keeps the loop from
		// indexing past the end of a shorter chain.
		ASSERT_EQ(obj.GetHierarchySize(), names.size());
		UInt_64 i = 0;
		for (const char* name : names)
		{
			EXPECT_TRUE(obj.GetHierarchy()[i] == name) << "position " << i << " should be " << name;
			++i;
		}
	}
}

TEST(Type, HashIsTheLibraryIdentifierHashOfTheName)
{
	const char* names[] = {"", "a", "BaseObj", "Resource", "Audio", "Img", "Mesh", "Mdl", "a longer name with spaces"};
	for (const char* name : names)
	{
		Type type(name);
		EXPECT_EQ(type.GetHashId(), Str_8::Hash_64(Str_8(name))) << name;
		EXPECT_EQ(type.GetSize(), Str_8::Len(name)) << name;
		// Compares pointers, not characters: a Type keeps the address it was given, so the text
		// has to outlive it.
		EXPECT_EQ(type.GetId(), name);
		EXPECT_EQ(type.IsValid(), name[0] != 0) << name;
	}
	// The published FNV-1a test vector for the one-byte text "a".
	EXPECT_EQ(Type("a").GetHashId(), 0xAF63DC4C8601EC8Cull);
	// Empty text hashes to 0, the same as no type at all, and not to the starting value that plain
	// FNV-1a would give.
	EXPECT_EQ(Type("").GetHashId(), 0u);
}

TEST(Type, DefaultAndNullAreTheEmptyType)
{
	Type none;
	Type fromNull((const Char_8*)nullptr);
	for (const Type* t : {&none, &fromNull})
	{
		EXPECT_EQ(t->GetSize(), 0u);
		EXPECT_EQ(t->GetId(), nullptr);
		EXPECT_EQ(t->GetHashId(), 0u);
		EXPECT_FALSE(t->IsValid());
	}
}

TEST(Type, ComparisonsByHashAndByText)
{
	// Two arrays are certain to have different addresses, whereas equal literals may be merged
	// into one.
	char first[] = "Mesh";
	char second[] = "Mesh";
	Type a(first);
	Type b(second);
	ASSERT_NE(a.GetId(), b.GetId());
	EXPECT_TRUE(a == b) << "different pointers to equal text";
	EXPECT_TRUE(a == Str_8("Mesh").Hash_64());
	EXPECT_FALSE(a != b);

	struct Row
	{
		const char* text;
		bool equal;
		const char* why;
	};
	// Rows that differ in length and rows that differ in bytes are both here, so comparing sizes
	// alone or a common prefix alone would fail.
	const Row rows[] = {
		{"Mesh", true, "same bytes"},
		{"Mesk", false, "same length, other bytes"},
		{"Mes", false, "a prefix"},
		{"Meshes", false, "longer"},
		{"mesh", false, "letter case counts"},
		{nullptr, false, "null text"},
	};
	for (const Row& row : rows)
	{
		EXPECT_EQ(a == row.text, row.equal) << row.why;
		EXPECT_EQ(a != row.text, !row.equal) << row.why;
	}
	EXPECT_TRUE(Type() == (const Char_8*)nullptr) << "the empty type equals the empty text";
	EXPECT_TRUE(a != Type("Mdl"));
}

TEST(Type, MoveEmptiesTheSourceAndCopySharesTheText)
{
	Type source("Img");
	Type copy(source);
	// The same address, so copying a Type does not duplicate its text.
	EXPECT_EQ(copy.GetId(), source.GetId());
	EXPECT_TRUE(copy == source);

	Type moved(std::move(source));
	EXPECT_TRUE(moved == copy);
	EXPECT_EQ(source.GetSize(), 0u);
	EXPECT_EQ(source.GetId(), nullptr);
	EXPECT_EQ(source.GetHashId(), 0u);

	Type target("Mdl");
	target = std::move(moved);
	EXPECT_TRUE(target == "Img");
	EXPECT_FALSE(moved.IsValid());
	// Makes source and target one object. Emptying the source, as other moves do, would lose the
	// text here.
	Type& same = target;
	target = std::move(same);
	EXPECT_TRUE(target == "Img") << "self-move changes nothing";
}

TEST(BaseObj, HierarchyListsTheClassChainMostDerivedFirst)
{
	BaseObj base;
	ExpectHierarchy(base, {"BaseObj"});
	EXPECT_STREQ(base.GetTypeId(), "BaseObj");
	EXPECT_EQ(base.GetTypeIdSize(), 7u);

	Dog dog;
	ExpectHierarchy(dog, {"Dog", "Animal", "BaseObj"});
	EXPECT_STREQ(dog.GetTypeId(), "Dog");
	EXPECT_EQ(dog.GetTypeHashId(), Str_8("Dog").Hash_64());
	EXPECT_TRUE(dog.GetType() == "Dog");

	Repeats repeats;
	ExpectHierarchy(repeats, {"Animal", "BaseObj"});
}

TEST(BaseObj, HasTypeAsksTheWholeChainByHash)
{
	Dog dog;
	Plant plant;
	struct Row
	{
		const BaseObj* obj;
		const char* type;
		bool has;
	};
	const Row rows[] = {
		{&dog, "Dog", true},
		{&dog, "Animal", true},
		{&dog, "BaseObj", true},
		{&dog, "Plant", false},
		{&dog, "dog", false},
		{&plant, "Plant", true},
		{&plant, "Animal", false},
		{&plant, "", false},
	};
	for (const Row& row : rows)
	{
		EXPECT_EQ(row.obj->HasType(row.type), row.has) << row.type;
		// The same question by hash has to give the same answer. The empty name hashes to 0, which
		// matches nothing in the chain.
		EXPECT_EQ(row.obj->HasType(Str_8(row.type).Hash_64()), row.has) << row.type;
	}
}

TEST(BaseObj, KindsCompareByTheirHierarchies)
{
	Dog a;
	Dog b;
	Animal animal;
	Plant plant;
	EXPECT_TRUE(a == b);
	// Dog has three entries and Animal two, while Animal and Plant have two each and differ in the
	// first.
	EXPECT_TRUE(a != animal) << "a longer chain";
	EXPECT_TRUE(animal != plant) << "same length, other types";
	EXPECT_EQ(a.GetTypeHashId(), b.GetTypeHashId());
	EXPECT_NE(animal.GetTypeHashId(), plant.GetTypeHashId());
}

TEST(BaseObj, CopiesKeepTheSourceTypesAndMovesEmptyIt)
{
	Dog dog;
	// The copy is a plain BaseObj, yet its chain still says Dog: the recorded types describe the
	// source, not the C++ class of the copy.
	BaseObj copy(dog);
	ExpectHierarchy(copy, {"Dog", "Animal", "BaseObj"});
	EXPECT_NE(copy.GetHierarchy(), dog.GetHierarchy()) << "a deep copy";

	BaseObj assigned;
	assigned = dog;
	EXPECT_TRUE(assigned == dog);

	BaseObj* clone = dog.Clone();
	EXPECT_TRUE(*clone == dog);
	// Equality alone would also accept a sliced BaseObj with a copied chain; the cast shows that a
	// real Dog was created.
	EXPECT_NE(dynamic_cast<Dog*>(clone), nullptr) << "a derived class clones its own kind";
	delete clone;

	BaseObj moved(std::move(copy));
	ExpectHierarchy(moved, {"Dog", "Animal", "BaseObj"});
	// The moved-from object has no chain left, not even BaseObj.
	EXPECT_EQ(copy.GetHierarchySize(), 0u);
	EXPECT_EQ(copy.GetHierarchy(), nullptr);

	BaseObj target;
	target = std::move(moved);
	EXPECT_TRUE(target == dog);
	EXPECT_EQ(moved.GetHierarchySize(), 0u);

	BaseObj& same = target;
	target = same;
	target = std::move(same);
	EXPECT_TRUE(target == dog) << "self-assignment changes nothing";
}

TEST(BaseObj, AnObjectWithoutHierarchyAnswersWithTheEmptyType)
{
	Dog dog;
	// Dog declares no move constructor, so the implicit one moves the BaseObj part and takes the
	// chain along.
	Dog taken(std::move(dog));
	EXPECT_FALSE(dog.GetType().IsValid());
	EXPECT_EQ(dog.GetTypeIdSize(), 0u);
	EXPECT_EQ(dog.GetTypeHashId(), 0u);
	// Unlike Type::GetId, which is null for an empty Type, this returns an empty string that can
	// be printed.
	ASSERT_NE(dog.GetTypeId(), nullptr) << "the name stays printable";
	EXPECT_STREQ(dog.GetTypeId(), "");
	EXPECT_FALSE(dog.HasType("BaseObj"));
	EXPECT_TRUE(dog != taken);
}
