// A parsed container holds only the slots it fills, while its counts say
// what its growth rule would have reached; the rest is made when it changes.
// Every change must then see the container as one built by hand: the same
// counts, the same values, and (under AddressSanitizer) no slot touched that
// is not there.

#include "nqs/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace nqs;

namespace
{
	std::string Text(const JsonBase& value)
	{
		Str_8 text = value.ToStr(0, true);
		return std::string((const Char_8*)text ? (const Char_8*)text : "", text.Size());
	}

	std::string Name(UInt_64 i)
	{
		return {'m', (char)('a' + i)};
	}

	// The same change to a parsed array and to one pushed element by element.
	const struct
	{
		const char* what;
		void (*change)(JsonArray& arr);
	} ARRAY_CHANGES[] = {
		{"nothing", [](JsonArray&) {}},
		{"a push", [](JsonArray& arr) { arr.Push(99.0f); }},
		{"three pushes", [](JsonArray& arr) {
			 for (int i = 0; i < 3; ++i)
				 arr.Push((float)(90 + i));
		 }},
		{"a pop", [](JsonArray& arr) { arr.Pop(); }},
		{"an insertion at the front", [](JsonArray& arr) {
			 JsonNum num(42.0f);
			 arr.Insert(0, &num);
		 }},
		{"a slot written through the pointers", [](JsonArray& arr) {
			 JsonBase** slots = arr;
			 if (arr.Size())
			 {
				 delete slots[0];
				 slots[0] = new JsonBool(true);
			 }
		 }},
		{"moved out and back", [](JsonArray& arr) {
			 JsonArray aside(std::move(arr));
			 arr = std::move(aside);
		 }},
		{"copied over itself", [](JsonArray& arr) {
			 JsonArray copy(arr);
			 arr = copy;
		 }},
	};

	const struct
	{
		const char* what;
		void (*change)(JsonObj& obj);
	} OBJECT_CHANGES[] = {
		{"nothing", [](JsonObj&) {}},
		{"a member added", [](JsonObj& obj) { obj.AddVar(JsonVar("zz", 99.0f)); }},
		{"six members added", [](JsonObj& obj) {
			 for (int i = 0; i < 6; ++i)
				 obj.AddVar(JsonVar(("z" + std::string(1, (char)('a' + i))).c_str(), (float)i));
		 }},
		{"a member's value replaced", [](JsonObj& obj) {
			 if (JsonVar* var = obj.GetVar("ma"))
				 var->SetValue(true);
		 }},
		{"moved out and back", [](JsonObj& obj) {
			 JsonObj aside(std::move(obj));
			 obj = std::move(aside);
		 }},
		{"copied over itself", [](JsonObj& obj) {
			 JsonObj copy(obj);
			 obj = copy;
		 }},
	};
}

TEST(JsonSlots, AParsedArrayChangesAsOneBuiltByHand)
{
	for (UInt_64 extra : {0u, 1u, 2u, 5u})
		for (UInt_64 count = 0; count <= 13; ++count)
			for (const auto& change : ARRAY_CHANGES)
			{
				std::string text = "[";
				JsonArray built(extra);
				for (UInt_64 i = 0; i < count; ++i)
				{
					text += std::to_string(i) + ",";
					built.Push((float)i);
				}
				text += "]";
				Json doc(text.data(), text.size(), extra);
				ASSERT_NE(doc.GetValue(), nullptr);
				JsonArray& parsed = *static_cast<JsonArray*>(doc.GetValue());
				ASSERT_EQ(parsed.RawSize(), built.RawSize()) << "the counts are those of the growth rule";
				change.change(parsed);
				change.change(built);
				EXPECT_EQ(parsed.Size(), built.Size()) << change.what << ", " << count << " elements, extra " << extra;
				EXPECT_EQ(parsed.RawSize(), built.RawSize()) << change.what << ", " << count << " elements, extra " << extra;
				EXPECT_EQ(Text(parsed), Text(built)) << change.what << ", " << count << " elements, extra " << extra;
				Json copy(doc);
				EXPECT_EQ(Text(*copy.GetValue()), Text(built)) << change.what << ": the copy";
			}
}

TEST(JsonSlots, AParsedObjectChangesAsOneBuiltByHand)
{
	for (UInt_64 extra : {0u, 1u, 2u, 5u})
		for (UInt_64 count = 0; count <= 13; ++count)
			for (const auto& change : OBJECT_CHANGES)
			{
				std::string text = "{";
				JsonObj built(extra);
				for (UInt_64 i = 0; i < count; ++i)
				{
					text += "\"" + Name(i) + "\": " + std::to_string(i) + ",";
					built.AddVar(JsonVar(Name(i).c_str(), (float)i));
				}
				text += "}";
				Json doc(text.data(), text.size(), extra);
				ASSERT_NE(doc.GetValue(), nullptr);
				JsonObj& parsed = *static_cast<JsonObj*>(doc.GetValue());
				ASSERT_EQ(parsed.RawSize(), built.RawSize()) << "the counts are those of the growth rule";
				change.change(parsed);
				change.change(built);
				EXPECT_EQ(parsed.Size(), built.Size()) << change.what << ", " << count << " members, extra " << extra;
				EXPECT_EQ(parsed.RawSize(), built.RawSize()) << change.what << ", " << count << " members, extra " << extra;
				EXPECT_EQ(Text(parsed), Text(built)) << change.what << ", " << count << " members, extra " << extra;
				Json copy(doc);
				EXPECT_EQ(Text(*copy.GetValue()), Text(built)) << change.what << ": the copy";
			}
}

TEST(JsonSlots, ALargeParsedArrayKeepsItsElementsThroughChanges)
{
	// Large enough that its slots are mapped on their own rather than shared.
	constexpr UInt_64 COUNT = 20000;
	std::string text = "[";
	for (UInt_64 i = 0; i < COUNT; ++i)
		text += std::to_string(i % 1000) + ",";
	text += "]";
	for (bool change : {false, true})
	{
		Json doc(text.data(), text.size(), 5);
		JsonArray& arr = *static_cast<JsonArray*>(doc.GetValue());
		ASSERT_EQ(arr.Size(), COUNT);
		if (change)
		{
			arr.Push(1.0f);
			arr.Pop();
			arr.Pop();
			ASSERT_EQ(arr.Size(), COUNT - 1);
		}
		JsonBase* const* slots = arr;
		EXPECT_EQ((float)*static_cast<const JsonNum*>(slots[COUNT - 2]), (float)((COUNT - 2) % 1000));
	}
}
