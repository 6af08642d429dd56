/*
 * Checks how JSON values are stored: number conversion, slot growth and shrinking, and what
 * copies, moves and assignments leave behind. Most checks build a small tree, change or duplicate
 * it, and compare its compact text, which shows the whole tree at once. Slot counts are read from
 * RawSize, which counts reserved slots, while Size counts those in use. Casts from JsonBase to a
 * concrete type are unchecked, so they rely on the shape the test has just built.
 */
#include "nqs/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nqs;

namespace
{
	std::string Compact(const JsonBase& value)
	{
		Str_8 text = value.ToStr(0, true);
		// An empty text may give a null pointer, which std::string must not be handed, so an empty
		// literal takes its place.
		return std::string((const Char_8*)text ? (const Char_8*)text : "", text.Size());
	}

	// {"list": [{"k": "v"}, 1]}: an object holding an array holding an object.
	JsonObj Nested()
	{
		JsonObj inner;
		inner.AddVar(JsonVar("k", "v"));
		JsonArray list;
		list.Push(inner);
		list.Push(1.0f);
		JsonObj outer;
		outer.AddVar(JsonVar("list", list));
		return outer;
	}
}

TEST(JsonValue, NumbersAreFloatsRoundedToNearest)
{
	EXPECT_EQ((float)JsonNum(16777217), 16777216.0f) << "2^24 + 1 has no float";
	// Floats just below 2^64 are 2^40 apart, so 2^64 - 1 rounds up to 2^64, a value the integer
	// type itself cannot hold.
	EXPECT_EQ((float)JsonNum((UInt_64)18446744073709551615ull), 18446744073709551616.0f);
	EXPECT_EQ((float)JsonNum((SInt_8)-128), -128.0f);
	EXPECT_EQ((float)JsonNum(0.1), 0.1f);
	EXPECT_EQ((float)JsonNum(), 0.0f);
	EXPECT_EQ(JsonNum(3).GetType(), NUM);
}

TEST(JsonValue, ScalarsHoldAndExposeTheirValue)
{
	JsonBool flag(true);
	// Binding to a reference picks the conversion that exposes the stored bool, so the write below
	// reaches into flag.
	bool& stored = flag;
	stored = false;
	EXPECT_FALSE((bool)flag) << "the reference form changes the value itself";
	EXPECT_EQ(JsonBool().GetType(), BOOL);

	JsonStr text("abc", 2);
	EXPECT_TRUE((Str_8)text == "ab");
	EXPECT_EQ(((Str_8)JsonStr("xyz", 0)).Size(), 0u) << "a size of 0 is the empty text, not a measured one";
	JsonStr moved(std::move(text));
	EXPECT_TRUE((Str_8)moved == "ab");
	// Reading text after the move is deliberate: the moved-from string must be empty.
	EXPECT_EQ(((Str_8&)text).Size(), 0u);
	EXPECT_EQ(JsonBase().GetType(), NULLOBJ);
}

TEST(JsonValue, ObjectGrowsByItsExtraAndRefusesUnnamedAndRepeatedMembers)
{
	// An object that is full gains exactly extra slots, or one if extra is 0. With extra 2 the
	// first, third and fifth members trigger growth, giving 2, 4 and 6.
	struct Case
	{
		UInt_64 extra;
		std::vector<UInt_64> rawSizes; // after each AddVar
		const char* why;
	} cases[] = {
		{2, {2, 2, 4, 4, 6}, "two members fit, the third grows by extra"},
		{0, {1, 2, 3}, "extra 0 grows by one slot per member"},
		{5, {5, 5, 5, 5, 5, 10}, "the file's growth step"},
	};
	for (const Case& c : cases)
	{
		JsonObj obj(c.extra);
		for (UInt_64 i = 0; i < c.rawSizes.size(); ++i)
		{
			ASSERT_TRUE(obj.AddVar(JsonVar(Str_8("m") + Str_8::FromNum(i), (float)i))) << c.why;
			EXPECT_EQ(obj.RawSize(), c.rawSizes[i]) << c.why << ", member " << i;
		}
		EXPECT_EQ(obj.Size(), c.rawSizes.size()) << c.why;
		// Reading the members back only after the last growth shows that moving to larger slot
		// arrays kept them all.
		for (UInt_64 i = 0; i < c.rawSizes.size(); ++i)
			EXPECT_EQ((float)*static_cast<const JsonNum*>(obj.GetVar(Str_8("m") + Str_8::FromNum(i))->GetValue()), (float)i) << c.why;
	}

	JsonObj obj;
	EXPECT_FALSE(obj.AddVar(JsonVar("", 1))) << "an unnamed member";
	EXPECT_FALSE(obj.AddVar(JsonVar())) << "a default member";
	EXPECT_TRUE(obj.AddVar(JsonVar("a", 1)));
	EXPECT_FALSE(obj.AddVar(JsonVar("a", 2))) << "a repeated name";
	// The refused second a must leave the first value, 1, in place.
	EXPECT_EQ(Compact(obj), R"({"a":1})");
	EXPECT_TRUE(obj.HasVar("a"));
	EXPECT_TRUE(obj.HasVar(Str_8("a").Hash_64()));
	EXPECT_FALSE(obj.HasVar("b"));
	EXPECT_EQ(obj.GetVar("b"), nullptr);

	// The arguments are the counted slots and the extra ones, so 2 and 3 reserve 5.
	JsonObj sized(2, 3);
	EXPECT_EQ(sized.Size(), 2u);
	EXPECT_EQ(sized.RawSize(), 5u);
	EXPECT_EQ(((JsonVar*)sized)[1].GetValue(), nullptr) << "the counted slots are unnamed members without a value";
}

TEST(JsonValue, ArrayGrowsAndShrinksByItsExtra)
{
	// Arrays grow differently from objects: the first push reserves extra slots, at least one, and
	// each later growth adds extra + 1. With extra 1 that gives 1, 3, 5.
	struct Case
	{
		UInt_64 extra;
		std::vector<UInt_64> rawSizes; // after each Push
		const char* why;
	} cases[] = {
		{0, {1, 2, 3}, "extra 0 grows by one slot per push"},
		{4, {4, 4, 4, 4, 9, 9}, "four fit, the fifth makes 4 + 4 + 1"},
		{1, {1, 3, 3, 5}, "room for the element and one more"},
	};
	for (const Case& c : cases)
	{
		JsonArray arr(c.extra);
		for (UInt_64 i = 0; i < c.rawSizes.size(); ++i)
		{
			arr.Push((float)i);
			EXPECT_EQ(arr.RawSize(), c.rawSizes[i]) << c.why << ", push " << i;
		}
	}

	JsonArray arr(4);
	for (int i = 0; i < 5; ++i)
		arr.Push((float)i);
	ASSERT_EQ(arr.RawSize(), 9u);
	// After the third pop 2 elements leave 7 of 9 slots spare, under the limit of 8. The fourth
	// leaves 1 element and 8 spare, so the array shrinks to 1 + 4 = 5.
	std::vector<UInt_64> afterPops = {9, 9, 9, 5, 5};
	for (UInt_64 expected : afterPops)
	{
		arr.Pop();
		EXPECT_EQ(arr.RawSize(), expected) << "slots go back only once 2 x extra are spare, at " << arr.Size() << " elements";
	}
	EXPECT_EQ(arr.Size(), 0u);
	arr.Pop();
	EXPECT_EQ(arr.Size(), 0u) << "popping an empty array does nothing";
}

TEST(JsonValue, InsertPutsADuplicateBeforeTheIndex)
{
	struct Case
	{
		UInt_64 extra;
		UInt_64 index;
		const char* expected;
	} cases[] = {
		{2, 0, R"([9,1,2])"},
		{2, 1, R"([1,9,2])"},
		{2, 2, R"([1,2,9])"},
		{0, 1, R"([1,9,2])"}, // extra 0 still leaves room for the new element
		{2, 50, R"([1,2,9])"}, // past the end appends
	};
	for (const Case& c : cases)
	{
		// With extra 0 the two pushes leave two slots, both in use, so the insert has to make room
		// before it shifts elements.
		JsonArray arr(c.extra);
		arr.Push(1.0f);
		arr.Push(2.0f);
		JsonNum nine(9);
		arr.Insert(c.index, &nine);
		EXPECT_EQ(Compact(arr), c.expected) << "extra " << c.extra << ", index " << c.index;
		EXPECT_GE(arr.RawSize(), arr.Size());
	}
	JsonArray arr;
	arr.Insert(0, nullptr);
	// The cast selects the overload that takes a pointer to a value.
	arr.Push((const JsonBase*)nullptr);
	EXPECT_EQ(arr.Size(), 0u) << "a null value adds nothing";
}

TEST(JsonValue, ValuesKnownByTheirBaseAreDuplicatedByType)
{
	JsonObj obj = Nested();
	JsonArray arr;
	arr.Push(true);
	JsonNum num(2.5f);
	JsonBool flag(true);
	JsonStr str("s");
	JsonBase null;
	// Only the stored type tells these apart. Copying one as a plain JsonBase would slice it down
	// to a null value, so duplication has to go by GetType. Push, the JsonVar constructor and
	// SetValue are each checked for this.
	const JsonBase* values[] = {&obj, &arr, &flag, &num, &str, &null};
	JsonArray copies;
	for (const JsonBase* value : values)
	{
		copies.Push(value);
		JsonVar var("v", value);
		ASSERT_NE(var.GetValue(), nullptr);
		EXPECT_NE(var.GetValue(), value) << "a copy, not the value itself";
		EXPECT_EQ(var.GetValue()->GetType(), value->GetType());
		EXPECT_EQ(Compact(*var.GetValue()), Compact(*value));
		JsonVar set("w");
		set.SetValue(value);
		EXPECT_EQ(Compact(*set.GetValue()), Compact(*value));
	}
	EXPECT_EQ(Compact(copies), R"([{"list":[{"k":"v"},1]},[true],true,2.50000,"s",null])");
	EXPECT_EQ(JsonVar("v", (const JsonBase*)nullptr).GetValue(), nullptr);
}

TEST(JsonValue, CopiesAreDeepAndIndependent)
{
	JsonObj source = Nested();
	JsonObj copy(source);
	// Both edits lie below the top level of the copy, so a copy that shared its inner nodes would
	// change source as well.
	JsonArray* list = static_cast<JsonArray*>(copy.GetVar("list")->GetValue());
	static_cast<JsonObj*>(((JsonBase**)*list)[0])->GetVar("k")->SetValue("changed");
	list->Pop();
	EXPECT_EQ(Compact(source), R"({"list":[{"k":"v"},1]})");
	EXPECT_EQ(Compact(copy), R"({"list":[{"k":"changed"}]})");

	JsonObj assigned;
	assigned = source;
	EXPECT_EQ(Compact(assigned), Compact(source));
	// Assignment also takes over the growth step and the reserved slots, not just the members.
	EXPECT_EQ(assigned.Extra(), source.Extra());
	EXPECT_EQ(assigned.RawSize(), source.RawSize());

	Json doc(source);
	Json docCopy(doc);
	static_cast<JsonObj*>(docCopy.GetValue())->AddVar(JsonVar("more", true));
	EXPECT_EQ(Compact(*doc.GetValue()), R"({"list":[{"k":"v"},1]})");
	// A document holding a null value is distinct from one without a value, whose GetValue is a
	// null pointer.
	EXPECT_EQ(Json(JsonBase()).GetValue()->GetType(), NULLOBJ);
	EXPECT_EQ(Json(Json()).GetValue(), nullptr);
}

TEST(JsonValue, AssigningToItselfKeepsTheValue)
{
	JsonObj obj = Nested();
	// The alias makes source and target the same object. An assignment that released the target's
	// slots before reading the source would lose the tree.
	JsonObj& objAlias = obj;
	obj = objAlias;
	obj = std::move(objAlias);
	EXPECT_EQ(Compact(obj), R"({"list":[{"k":"v"},1]})");

	JsonArray arr;
	arr.Push("x");
	JsonArray& arrAlias = arr;
	arr = arrAlias;
	arr = std::move(arrAlias);
	EXPECT_EQ(Compact(arr), R"(["x"])");

	JsonVar var("k", obj);
	JsonVar& varAlias = var;
	var = varAlias;
	var = std::move(varAlias);
	EXPECT_EQ(Compact(*var.GetValue()), R"({"list":[{"k":"v"},1]})");

	Json doc(obj);
	Json& docAlias = doc;
	doc = docAlias;
	doc = std::move(docAlias);
	EXPECT_EQ(doc.ToStr(true), Compact(obj).c_str());

	// A member's own inner value set as its value.
	JsonVar outer("o", obj);
	// The new value lives inside the tree it replaces, so it must be duplicated before the old
	// value is released.
	outer.SetValue(static_cast<JsonObj*>(outer.GetValue())->GetVar("list")->GetValue());
	EXPECT_EQ(Compact(*outer.GetValue()), R"([{"k":"v"},1])");
}

TEST(JsonValue, MovesLeaveTheSourceEmptyAndSetValueNullKeepsTheOld)
{
	JsonObj obj = Nested();
	JsonObj taken(std::move(obj));
	EXPECT_EQ(obj.Size(), 0u);
	EXPECT_EQ(obj.RawSize(), 0u);
	EXPECT_EQ((JsonVar*)obj, nullptr);
	EXPECT_EQ(taken.Size(), 1u);

	JsonArray arr(3);
	arr.Push(1.0f);
	JsonArray takenArr;
	takenArr = std::move(arr);
	// The sum is zero only if the growth step, 3 before the move, is cleared along with both
	// counts.
	EXPECT_EQ(arr.Size() + arr.RawSize() + arr.Extra(), 0u);
	EXPECT_EQ(takenArr.Size(), 1u);

	JsonVar var("k", 1);
	JsonVar takenVar(std::move(var));
	EXPECT_EQ(var.GetHashId(), 0u);
	EXPECT_EQ(var.GetValue(), nullptr);
	EXPECT_TRUE(takenVar.GetId() == "k");

	takenVar.SetValue((const JsonBase*)nullptr);
	ASSERT_NE(takenVar.GetValue(), nullptr) << "a null value keeps the old one";
	EXPECT_EQ((float)*static_cast<const JsonNum*>(takenVar.GetValue()), 1.0f);
	// Unlike the null pointer above, this is a real value of type NULLOBJ, so it replaces the 1.
	takenVar.SetValue(JsonBase());
	EXPECT_EQ(takenVar.GetValue()->GetType(), NULLOBJ);
}

TEST(JsonValue, LargeContainersKeepTheirValuesThroughGrowthCopiesAndShrinking)
{
	// Large slot arrays are stored apart from small ones; crossing between the
	// two in either direction must keep every value.
	JsonArray arr(1000);
	for (int i = 0; i < 12000; ++i)
		arr.Push((float)i);
	JsonNum first(-1);
	// Inserting at the front shifts all 12000 elements by one, which is why 11999 is later
	// expected at index 12000.
	arr.Insert(0, &first);
	JsonArray copy(arr);
	// Popping down to 10 takes the copy from a large slot array back to a small one, and arr must
	// keep its 12001 elements meanwhile.
	while (copy.Size() > 10)
		copy.Pop();
	EXPECT_EQ(Compact(copy), "[-1,0,1,2,3,4,5,6,7,8]");
	ASSERT_EQ(arr.Size(), 12001u);
	EXPECT_EQ((float)*static_cast<const JsonNum*>(((JsonBase**)arr)[12000]), 11999.0f);

	JsonObj obj(700);
	for (int i = 0; i < 3000; ++i)
		ASSERT_TRUE(obj.AddVar(JsonVar(Str_8("m") + Str_8::FromNum((SInt_32)i), i)));
	JsonObj objCopy;
	objCopy = obj;
	// 3500 is five steps of 700, the first multiple that holds 3000 members, and the assignment
	// keeps it.
	EXPECT_EQ(objCopy.RawSize(), 3500u);
	EXPECT_EQ((float)*static_cast<const JsonNum*>(objCopy.GetVar("m2999")->GetValue()), 2999.0f);
	// Whole numbers are written without decimals, so the parsed tree writes the same text again.
	Json parsed(Json(objCopy).ToStr(true), 0);
	EXPECT_EQ(parsed.ToStr(true), Json(obj).ToStr(true));
}
