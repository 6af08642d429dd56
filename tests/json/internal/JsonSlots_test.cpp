// A parsed tree holds less than a built one: a container only the slots it
// fills, while its counts say what its growth rule would have reached (the
// rest is made when it changes), and members of neighbouring records one
// copy of a name they share. Every change must then see the tree as one
// built by hand: the same counts, the same values, and (under
// AddressSanitizer) no slot touched that is not there.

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
			 {
				 Char_8 name[] = {'z', (Char_8)('a' + i), 0};
				 obj.AddVar(JsonVar(name, (float)i));
			 }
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
					text.append(std::to_string(i)).append(",");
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
					text.append("\"").append(Name(i)).append("\": ").append(std::to_string(i)).append(",");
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
		text.append(std::to_string(i % 1000)).append(",");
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

TEST(JsonSlots, MembersThatShareANameKeepItWhileOthersGo)
{
	std::string text = "[";
	for (int i = 0; i < 100; ++i)
		text.append("{\"id\": ").append(std::to_string(i)).append(", \"name\": \"n\"},");
	text += "]";
	JsonObj kept;
	{
		Json doc(text.data(), text.size(), 5);
		JsonArray& records = *static_cast<JsonArray*>(doc.GetValue());
		ASSERT_EQ(records.Size(), 100u);
		// Half the records go while the others still hold the same names.
		for (int i = 0; i < 50; ++i)
			records.Pop();
		JsonObj& last = *static_cast<JsonObj*>(((JsonBase**)records)[49]);
		kept = std::move(last); // its members and their names outlive the document
		for (UInt_64 i = 0; i < records.Size() - 1; ++i)
		{
			const JsonObj& record = *static_cast<const JsonObj*>(((JsonBase* const*)records)[i]);
			ASSERT_EQ(record.Size(), 2u);
			const JsonVar* vars = record;
			EXPECT_TRUE(vars[0].GetId() == "id") << "record " << i;
			EXPECT_TRUE(vars[1].GetId() == "name") << "record " << i;
			EXPECT_EQ((float)*static_cast<const JsonNum*>(vars[0].GetValue()), (float)i);
		}
	}
	ASSERT_EQ(kept.Size(), 2u);
	const JsonVar* vars = kept;
	EXPECT_TRUE(vars[0].GetId() == "id");
	EXPECT_TRUE(vars[1].GetId() == "name");
	EXPECT_EQ(Text(kept), "{\"id\":49,\"name\":\"n\"}");
}
