// Trees built in code may be as deep as memory allows: copying, moving,
// destroying and reaching into them must not take a call frame per level.
// AddressSanitizer's larger frames make a walk that calls itself run out of
// stack far sooner than a million levels, so these fail loudly there.

#include "nqs/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace nqs;

namespace
{
	constexpr UInt_64 DEEP = 1000000;
	constexpr float LEAF = 7.0f;

	// Which container each level is.
	enum class Shape
	{
		ARRAYS,
		OBJECTS,
		MIXED, // arrays at even levels, objects at odd ones
	};

	bool ArrayAt(Shape shape, UInt_64 level)
	{
		return shape == Shape::ARRAYS || (shape == Shape::MIXED && level % 2 == 0);
	}

	// The only child of a container on a chain, or null.
	JsonBase* Child(JsonBase* value)
	{
		if (value->GetType() == ARRAY)
		{
			JsonArray* arr = static_cast<JsonArray*>(value);
			return arr->Size() == 1 ? ((JsonBase**)*arr)[0] : nullptr;
		}
		JsonObj* obj = static_cast<JsonObj*>(value);
		return obj->Size() == 1 ? ((JsonVar*)*obj)[0].GetValue() : nullptr;
	}

	const JsonBase* Child(const JsonBase* value)
	{
		return Child(const_cast<JsonBase*>(value));
	}

	// Gives `parent` one child, an empty container, and returns it.
	JsonBase* AddContainer(JsonBase* parent, bool array)
	{
		if (parent->GetType() == ARRAY)
		{
			JsonArray* arr = static_cast<JsonArray*>(parent);
			if (array)
				arr->Push(JsonArray());
			else
				arr->Push(JsonObj());
			return ((JsonBase**)*arr)[arr->Size() - 1];
		}
		JsonObj* obj = static_cast<JsonObj*>(parent);
		obj->AddVar(array ? JsonVar("k", JsonArray()) : JsonVar("k", JsonObj()));
		return obj->GetVar("k")->GetValue();
	}

	void AddLeaf(JsonBase* parent, float leaf)
	{
		if (parent->GetType() == ARRAY)
			static_cast<JsonArray*>(parent)->Push(leaf);
		else
			static_cast<JsonObj*>(parent)->AddVar(JsonVar("k", leaf));
	}

	// A chain `depth` containers deep built top-down through the public
	// interface, each holding the next, the last holding the number LEAF.
	Json Chain(Shape shape, UInt_64 depth)
	{
		Json doc = ArrayAt(shape, 0) ? Json(JsonArray()) : Json(JsonObj());
		JsonBase* at = doc.GetValue();
		for (UInt_64 level = 1; level < depth; ++level)
			at = AddContainer(at, ArrayAt(shape, level));
		AddLeaf(at, LEAF);
		return doc;
	}

	// The containers on the chain from `value` down and the shape they
	// follow; the number at the bottom lands in `leaf`.
	UInt_64 ChainDepth(const JsonBase* value, Shape shape, float& leaf)
	{
		UInt_64 depth = 0;
		leaf = -1.0f;
		while (value && (value->GetType() == OBJ || value->GetType() == ARRAY))
		{
			if ((value->GetType() == ARRAY) != ArrayAt(shape, depth))
				return 0;
			++depth;
			value = Child(value);
		}
		if (value && value->GetType() == NUM)
			leaf = (float)*static_cast<const JsonNum*>(value);
		return depth;
	}

	// Replaces the number at the bottom container `bottom` by an empty array, and returns it.
	JsonArray* LeafToArray(JsonBase* bottom)
	{
		if (bottom->GetType() == ARRAY)
		{
			JsonArray* arr = static_cast<JsonArray*>(bottom);
			arr->Pop();
			arr->Push(JsonArray());
			return static_cast<JsonArray*>(((JsonBase**)*arr)[0]);
		}
		JsonVar* var = static_cast<JsonObj*>(bottom)->GetVar("k");
		var->SetValue(JsonArray());
		return static_cast<JsonArray*>(var->GetValue());
	}

	// The last container on the chain from `value` down.
	JsonBase* Bottom(JsonBase* value)
	{
		JsonBase* last = value;
		while (value && (value->GetType() == OBJ || value->GetType() == ARRAY))
		{
			last = value;
			value = Child(value);
		}
		return last;
	}

	const char* Name(Shape shape)
	{
		return shape == Shape::ARRAYS ? "arrays" : shape == Shape::OBJECTS ? "objects" : "mixed";
	}

	void ExpectChain(const JsonBase* root, Shape shape, UInt_64 depth, float leaf, const char* what)
	{
		float found = 0.0f;
		EXPECT_EQ(ChainDepth(root, shape, found), depth) << Name(shape) << ": " << what;
		EXPECT_EQ(found, leaf) << Name(shape) << ": " << what;
	}

	const Shape SHAPES[] = {Shape::ARRAYS, Shape::OBJECTS, Shape::MIXED};

	std::string Compact(const JsonBase& value)
	{
		Str_8 text = value.ToStr(0, true);
		return std::string((const Char_8*)text ? (const Char_8*)text : "", text.Size());
	}
}

TEST(JsonDeep, AMillionLevelsAreCopiedByEveryFormAndStayIndependent)
{
	for (Shape shape : SHAPES)
	{
		Json doc = Chain(shape, DEEP);
		ExpectChain(doc.GetValue(), shape, DEEP, LEAF, "as built");
		{
			Json copy(doc); // the document's copy
			ExpectChain(copy.GetValue(), shape, DEEP, LEAF, "Json copy");
			// Changing the copy's bottom leaves the source as it was.
			AddLeaf(Bottom(copy.GetValue()), 1.0f);
			Json again;
			again = doc; // the document's assignment
			ExpectChain(again.GetValue(), shape, DEEP, LEAF, "Json assignment");
		}
		ExpectChain(doc.GetValue(), shape, DEEP, LEAF, "source after its copies changed and went");

		// The value classes' own copy constructor and assignment.
		JsonBase* root = doc.GetValue();
		if (root->GetType() == ARRAY)
		{
			JsonArray copy(*static_cast<JsonArray*>(root));
			ExpectChain(&copy, shape, DEEP, LEAF, "array copy constructor");
			JsonArray assigned;
			assigned.Push(1.0f);
			assigned = copy;
			ExpectChain(&assigned, shape, DEEP, LEAF, "array copy assignment");
		}
		else
		{
			JsonObj copy(*static_cast<JsonObj*>(root));
			ExpectChain(&copy, shape, DEEP, LEAF, "object copy constructor");
			JsonObj assigned;
			assigned.AddVar(JsonVar("x", 1.0f));
			assigned = copy;
			ExpectChain(&assigned, shape, DEEP, LEAF, "object copy assignment");
			JsonVar member("m", copy);
			ExpectChain(member.GetValue(), shape, DEEP, LEAF, "member made from the object");
			JsonVar memberCopy(member);
			ExpectChain(memberCopy.GetValue(), shape, DEEP, LEAF, "member copy");
		}
	}
}

TEST(JsonDeep, AMillionLevelsAreMovedAndDestroyedByEveryWay)
{
	// Each row destroys a deep chain one way, under the document `doc` owns.
	static const struct
	{
		const char* how;
		void (*destroy)(Json& doc);
	} ways[] = {
		{"the document's destructor", [](Json& doc) { Json gone(std::move(doc)); }},
		{"the document moved over", [](Json& doc) { doc = Json(JsonNum(1.0f)); }},
		{"the root container assigned over", [](Json& doc) {
			 JsonBase* root = doc.GetValue();
			 if (root->GetType() == ARRAY)
				 *static_cast<JsonArray*>(root) = JsonArray();
			 else
				 *static_cast<JsonObj*>(root) = JsonObj();
		 }},
		{"the first child popped or replaced", [](Json& doc) {
			 JsonBase* root = doc.GetValue();
			 if (root->GetType() == ARRAY)
				 static_cast<JsonArray*>(root)->Pop();
			 else
				 static_cast<JsonObj*>(root)->GetVar("k")->SetValue(JsonBase());
		 }},
	};
	for (Shape shape : SHAPES)
		for (const auto& way : ways)
		{
			Json doc = Chain(shape, DEEP);
			Json moved(std::move(doc));
			EXPECT_EQ(doc.GetValue(), nullptr) << Name(shape) << ": " << way.how;
			ExpectChain(moved.GetValue(), shape, DEEP, LEAF, way.how);
			way.destroy(moved);
			float leaf = 0.0f;
			EXPECT_LT(moved.GetValue() ? ChainDepth(moved.GetValue(), shape, leaf) : 0u, 2u)
				<< Name(shape) << ": " << way.how << " leaves nothing deep";
		}
}

TEST(JsonDeep, ParsedAndBuiltTreesHoldEachOtherAtAnyDepth)
{
	const std::string text = "[{\"a\": [1, 2], \"b\": \"x\"}, \"s\", null]";
	// Both kinds of container on the way down; the chains of one kind alone are
	// walked the same way.
	const Shape shape = Shape::MIXED;
	{
		// A deep chain pushed into a parsed tree: freeing the parsed document
		// walks from its parsed values into the built ones below.
		{
			Json parsed(text.data(), text.size(), 5);
			ASSERT_NE(parsed.GetValue(), nullptr);
			JsonArray* root = static_cast<JsonArray*>(parsed.GetValue());
			Json chain = Chain(shape, DEEP);
			root->Push(chain.GetValue());
			ASSERT_EQ(root->Size(), 4u);
			ExpectChain(((JsonBase**)*root)[3], shape, DEEP, LEAF, "pushed into a parsed array");
			Json copy(parsed);
			ExpectChain(((JsonBase**)*static_cast<JsonArray*>(copy.GetValue()))[3], shape, DEEP, LEAF, "copy of the parsed array");
		}
		// A parsed array's elements moved to the bottom of a deep chain, which
		// then outlives the parsed document.
		{
			Json chain = Chain(shape, DEEP);
			{
				Json parsed(text.data(), text.size(), 5);
				JsonArray* root = static_cast<JsonArray*>(parsed.GetValue());
				JsonArray* holder = LeafToArray(Bottom(chain.GetValue()));
				*holder = std::move(*root);
				EXPECT_EQ(holder->Size(), 3u);
			}
			Json copy(chain);
			JsonArray* holder = static_cast<JsonArray*>(Bottom(copy.GetValue()));
			ASSERT_EQ(holder->Size(), 3u);
			EXPECT_EQ(Compact(*holder), "[{\"a\":[1,2],\"b\":\"x\"},\"s\",null]");
		}
	}
}

TEST(JsonDeep, AccessPathsReachFarDown)
{
	// The path's levels are gathered first and then followed one by one: how
	// deep a path reaches costs no call frames.
	constexpr UInt_64 LEVELS = 10000;
	static const struct
	{
		Shape shape;
		const char* step; // one level of the path
	} rows[] = {
		{Shape::ARRAYS, "[0]"},
		{Shape::OBJECTS, ".k"},
		{Shape::MIXED, "[0].k"}, // two levels a step
	};
	for (const auto& row : rows)
	{
		Json doc = Chain(row.shape, LEVELS + 1);
		std::string path;
		UInt_64 levels = 0;
		while (levels < LEVELS)
		{
			path += row.step;
			levels += row.shape == Shape::MIXED ? 2 : 1;
		}
		JsonBase* expected = doc.GetValue();
		for (UInt_64 i = 0; i < levels; ++i)
			expected = Child(expected);
		EXPECT_EQ(doc.RetrieveValue(Str_8(path.data(), path.size())), expected) << Name(row.shape);
		ASSERT_NE(expected, nullptr);
		float leaf = 0.0f;
		EXPECT_EQ(ChainDepth(expected, row.shape, leaf), 1u) << Name(row.shape) << ": the path ends at the last container";
	}
}

TEST(JsonDeep, AParsedTreeAsDeepAsTheLimitIsCopiedAndFreedWhenChanged)
{
	// The parser's values are taken apart by their own walk, which keeps the
	// deeper levels on its own stack as the walk of built values does.
	const UInt_64 depth = Json::MAX_DEPTH;
	std::string text(depth, '[');
	text += "7";
	text += std::string(depth, ']');
	for (bool changed : {false, true})
	{
		Json doc(text.data(), text.size(), 5);
		ASSERT_NE(doc.GetValue(), nullptr);
		if (changed)
			AddLeaf(LeafToArray(Bottom(doc.GetValue())), 8.0f); // the tree is then walked when freed
		Json copy(doc);
		float leaf = 0.0f;
		EXPECT_EQ(ChainDepth(copy.GetValue(), Shape::ARRAYS, leaf), changed ? depth + 1 : depth);
		EXPECT_EQ(leaf, changed ? 8.0f : LEAF);
	}
}
