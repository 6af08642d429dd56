#include "nqs/json/Json.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nqs;
using nqs_test::Narrow;

namespace
{
	std::string Parsed(const std::string& text, UInt_64 extra = 5)
	{
		Json doc(text.data(), text.size(), extra);
		return Narrow(doc.ToStr(true));
	}

	const JsonVar* Member(const Json& doc, const char* name)
	{
		const JsonBase* root = doc.GetValue();
		if (!root || root->GetType() != OBJ)
			return nullptr;
		return static_cast<const JsonObj*>(root)->GetVar(name);
	}

	// Containers on the deepest path through the first child of each.
	UInt_64 Depth(const JsonBase* value)
	{
		UInt_64 depth = 0;
		while (value && (value->GetType() == OBJ || value->GetType() == ARRAY))
		{
			++depth;
			const JsonBase* next = nullptr;
			if (value->GetType() == OBJ)
			{
				const JsonObj* obj = static_cast<const JsonObj*>(value);
				next = obj->Size() ? ((const JsonVar*)*obj)[0].GetValue() : nullptr;
			}
			else
			{
				const JsonArray* arr = static_cast<const JsonArray*>(value);
				next = arr->Size() ? ((JsonBase* const*)*arr)[0] : nullptr;
			}
			value = next;
		}
		return depth;
	}
}

TEST(JsonParse, ForgivingScannerGivesTheDesignedTree)
{
	struct Case
	{
		std::string text;
		std::string compact; // the tree written back compact; "" for no value
		const char* why;
	} cases[] = {
		{R"({"a": 1, "b": "x y"})", R"({"a":1,"b":"x y"})", "a number and a string with a space"},
		{"[1,2]", "[1,2]", "two numbers"},
		{R"(["a","b"])", R"(["a","b"])", "two strings"},
		{R"([{"a":1},{"b":2}])", R"([{"a":1},{"b":2}])", "two objects"},
		{R"({"k": ["a"], "z": 1})", R"({"k":["a"],"z":1})", "a member after an array keeps both"},
		{R"({"k": "v", "k": "w", "z": 1})", R"({"k":"v"})", "a repeated name ends the object"},
		{R"({"s": "a\"})", R"({"s":"a\"})", "no escapes: a backslash is a byte"},
		{"true", "", "a lone bare root needs a separator"},
		{"42", "", "a lone bare root needs a separator"},
		{"true ", "true", "a bare root ended by a space"},
		{"42\n", "42", "a bare root ended by a line feed"},
		{"-3.25]", "-3.25000", "a bare root ended by a closing bracket"},
		{"{}", "{}", "empty object"},
		{"[]", "[]", "empty array"},
		{"", "", "empty text"},
		{" \t\r\n, ", "", "separators only"},
		{R"({"e": ""})", R"({"e":""})", "an empty string member"},
		{R"([""])", "[]", "an empty string is not appended"},
		{R"([1, "2", true, null])", R"([1,"2",true,null])", "four kinds of element"},
		{R"({"a": "x}y]z"})", R"({"a":"x}y]z"})", "brackets inside a member's string are text"},
		{R"(["a]b", 1])", "[]", "a closing bracket inside a string element ends the array"},
		{R"("abc")", R"("abc")", "a string root"},
		{R"("abc)", "", "an open string root gives nothing"},
		{R"("")", "", "an empty string root gives nothing"},
		{R"([ab"c"])", R"(["ab","c"])", "a quote after a bare element makes its bytes a string"},
		{R"({"a" "b": 1})", R"({"b":1})", "a later quoted text before the colon replaces the name"},
		{R"({"": 1, "b": 2})", R"({"b":2})", "an empty name is none: the member takes the next quoted name"},
		{R"({"a"} tail)", R"({"a":null})", "a name with no colon: a member without a value"},
		{R"({"a":1}} trailing)", R"({"a":1})", "text after the root is ignored"},
		{"[1, 2", "[1]", "the text ends inside a token: it is dropped"},
		{R"({"a": [1, 2)", R"({"a":[1]})", "an object cut short keeps what it read"},
		{R"({"a": 12"}, "b": 3})", R"({"a":12})", "a quote right after a bare value ends it and opens a name, which the brace ends"},
		{R"({"a": {"b": [1, {"c": null}]}, "d": false})", R"({"a":{"b":[1,{"c":null}]},"d":false})", "nesting"},
		{"[1e5, +1, 0x10, nul, True, -a, 7]", "[7]", "no exponents, no plus, no other tokens"},
		{"{\"a\":\t1,\r\n\"b\":2}", R"({"a":1,"b":2})", "every separator"},
		{"[[[]]]", "[[[]]]", "nested empty arrays"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Parsed(c.text), c.compact) << c.why << ": " << c.text;
}

TEST(JsonParse, NullValueAndNoValueDiffer)
{
	Json null(R"({"n": null})", 5);
	ASSERT_NE(Member(null, "n"), nullptr);
	ASSERT_NE(Member(null, "n")->GetValue(), nullptr);
	EXPECT_EQ(Member(null, "n")->GetValue()->GetType(), NULLOBJ);

	const char* withoutValue[] = {R"({"n": 1e5})", R"({"n":})", R"({"n": nope, "m": 1})"};
	for (const char* text : withoutValue)
	{
		Json doc(text, 5);
		ASSERT_NE(Member(doc, "n"), nullptr) << text;
		EXPECT_EQ(Member(doc, "n")->GetValue(), nullptr) << text;
	}

	Json open(R"({"s": "never closed)", 5);
	ASSERT_NE(Member(open, "s"), nullptr);
	ASSERT_NE(Member(open, "s")->GetValue(), nullptr);
	EXPECT_EQ(((Str_8)*static_cast<const JsonStr*>(Member(open, "s")->GetValue())).Size(), 0u) << "an open string is an empty one";
}

TEST(JsonParse, NumbersAreReadAsTheStringReaderReadsThem)
{
	const char* tokens[] = {"0", "-0", "12", "-3.25", ".5", "3.", "-", ".", "1.2.3", "16777217", "0.1",
		"123456789012345678901234567890", "0.12345678901234567890123456789012345678901234567890", "99999999999999999999.9",
		// Whole numbers up to seven digits take a shorter way than longer ones.
		"9999999", "-9999999", "12345678", "-12345678", "0000007", "-0000000"};
	for (const char* token : tokens)
	{
		std::string text = std::string("[") + token + "]";
		Json doc(text.data(), text.size(), 0);
		const JsonArray* arr = static_cast<const JsonArray*>(doc.GetValue());
		ASSERT_EQ(arr->Size(), 1u) << token;
		const JsonBase* element = ((JsonBase* const*)*arr)[0];
		ASSERT_EQ(element->GetType(), NUM) << token;
		float expected = Str_8(token).ToFloat();
		float got = *static_cast<const JsonNum*>(element);
		EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0) << token << ": " << got << " against " << expected;
	}
}

TEST(JsonParse, ContainersGetTheSlotsThatAddingOneByOneWouldLeave)
{
	for (UInt_64 extra : {0u, 1u, 2u, 5u})
	{
		for (UInt_64 count = 0; count <= 23; ++count)
		{
			JsonArray pushed(extra);
			JsonObj added(extra);
			std::string arrText = "[", objText = "{";
			for (UInt_64 i = 0; i < count; ++i)
			{
				pushed.Push((float)i);
				std::string name = {'m', (char)('a' + i)};
				added.AddVar(JsonVar(name.c_str(), (float)i));
				arrText += std::to_string(i) + ",";
				objText += "\"" + name + "\":" + std::to_string(i) + ",";
			}
			Json arr((arrText + "]").c_str(), extra);
			Json obj((objText + "}").c_str(), extra);
			const JsonArray* parsedArr = static_cast<const JsonArray*>(arr.GetValue());
			const JsonObj* parsedObj = static_cast<const JsonObj*>(obj.GetValue());
			EXPECT_EQ(parsedArr->RawSize(), pushed.RawSize()) << count << " elements, extra " << extra;
			EXPECT_EQ(parsedArr->Extra(), extra);
			EXPECT_EQ(parsedObj->RawSize(), added.RawSize()) << count << " members, extra " << extra;
			EXPECT_EQ(parsedObj->Extra(), extra);
			EXPECT_EQ(arr.ToStr(true), pushed.ToStr(0, true));
			EXPECT_EQ(obj.ToStr(true), added.ToStr(0, true));
		}
	}
}

TEST(JsonParse, TheFirstRepeatedNameEndsAnObjectOfAnySize)
{
	for (int members : {3, 16, 17, 40, 300})
	{
		for (int repeatOf : {0, members / 2, members - 1})
		{
			std::string text = "{";
			for (int i = 0; i < members; ++i)
				text += "\"n" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
			text += "\"n" + std::to_string(repeatOf) + "\": -1, \"after\": 1}";
			Json doc(text.c_str(), 5);
			const JsonObj* obj = static_cast<const JsonObj*>(doc.GetValue());
			EXPECT_EQ(obj->Size(), (UInt_64)members) << members << " members, repeating " << repeatOf;
			EXPECT_FALSE(obj->HasVar("after"));
			const JsonNum* first = static_cast<const JsonNum*>(obj->GetVar(Str_8("n") + Str_8::FromNum((SInt_32)repeatOf))->GetValue());
			EXPECT_EQ((float)*first, (float)repeatOf) << "the first member keeps its value";
		}
	}
}

TEST(JsonParse, NestingStopsAtTheLimitWithAWarning)
{
	Log::SetRaisedCallback(nullptr);
	struct Case
	{
		std::string open, close;
	} kinds[] = {{"[", "]"}, {"{\"a\":", "}"}, {"[{\"a\":", "}]"}};
	for (const Case& kind : kinds)
	{
		for (UInt_64 levels : {Json::MAX_DEPTH, Json::MAX_DEPTH + 1, (UInt_64)100000})
		{
			std::string text;
			for (UInt_64 i = 0; i < levels; ++i)
				text += kind.open;
			text += "1";
			for (UInt_64 i = 0; i < levels; ++i)
				text += kind.close;
			Log::GetLastLog();
			Json doc(text.data(), text.size(), 0);
			Log raised = Log::GetLastLog();
			UInt_64 depth = Depth(doc.GetValue());
			EXPECT_LE(depth, Json::MAX_DEPTH) << kind.open << " x " << levels;
			EXPECT_GE(depth, Json::MAX_DEPTH - 1) << "what was built is kept";
			if (levels * (kind.open.size() == 6 ? 2 : 1) <= Json::MAX_DEPTH)
			{
				EXPECT_EQ(raised.GetType(), SUCCESS) << "nothing raised within the limit";
			}
			else
			{
				EXPECT_EQ(raised.GetType(), WARN) << kind.open << " x " << levels;
				EXPECT_TRUE(raised.HasTags({"NQS", "src/json/JsonScan.cpp", "CanNest"}));
			}
			// Copying, printing and destroying the deepest tree take bounded stack.
			Json copy(doc);
			EXPECT_EQ(copy.ToStr(true), doc.ToStr(true));
			EXPECT_GT(doc.ToStr(false).Size(), depth);
		}
	}
	Log::SetRaisedCallback(Log::DefaultRaisedCb);
}

TEST(JsonParse, ParsedValuesOutliveTheirDocumentAndDieOnAnyThread)
{
	// Values made by one parse share memory; each piece keeps it alive.
	std::string text = "{\"a\": {\"k\": [1, \"x\", {\"z\": null}]}, \"pad\": [";
	for (int i = 0; i < 20000; ++i)
		text += "\"some text\", 12.5, ";
	text += "true]}";
	JsonObj kept;
	JsonArray moved;
	{
		Json doc(text.c_str(), 5);
		kept = std::move(*static_cast<JsonObj*>(doc.RetrieveValue("a")));
		moved = std::move(*static_cast<JsonArray*>(doc.RetrieveValue("pad")));
		static_cast<JsonObj*>(doc.GetValue())->GetVar("a")->SetValue(JsonBool(true));
	}
	EXPECT_EQ(Narrow(kept.ToStr(0, true)), R"({"k":[1,"x",{"z":null}]})");
	EXPECT_EQ(moved.Size(), 40001u);
	std::thread([&kept, &moved] {
		JsonObj gone = std::move(kept);
		JsonArray alsoGone = std::move(moved);
		alsoGone.Pop();
	}).join();

	std::vector<std::thread> parsers;
	std::vector<Json> docs(4);
	for (Json& doc : docs)
		parsers.emplace_back([&doc, &text] { doc = Json(text.c_str(), 5); });
	for (std::thread& t : parsers)
		t.join();
	std::thread([&docs] { docs.clear(); }).join();
}

TEST(JsonParse, SmallDocumentsLiveAcrossTheThreadsThatParseAndFreeThem)
{
	// A thread keeps the record, stack room and chunks of a small parse for its
	// next one: documents parsed on threads that end before the documents do,
	// and freed on others, read back whole and leave nothing behind.
	const std::string text = R"({"a": {"b": [10, 20, 30, {"c": "deep"}]}, "n": null, "k2": 5})";
	std::vector<Json> docs(8);
	for (int round = 0; round < 3; ++round)
	{
		std::thread([&docs, &text] {
			for (Json& doc : docs)
				doc = Json(text.data(), text.size(), 5);
		}).join();
		for (const Json& doc : docs)
			EXPECT_EQ(Narrow(doc.ToStr(true)), R"({"a":{"b":[10,20,30,{"c":"deep"}]},"n":null,"k2":5})");
		std::thread([&docs] {
			for (Json& doc : docs)
				doc = Json();
		}).join();
	}
}

TEST(JsonParse, MemberHashesAreTheIdentifierHashOfTheirNames)
{
	// The parser hashes a name while it scans it; the result must be the hash
	// the string itself gives, whatever the bytes.
	static const struct
	{
		const char* text;
		const char* name;
	} cases[] = {
		{R"({"a": 1})", "a"},
		{R"({"snake_case-Name": 1})", "snake_case-Name"},
		{"{\"\xC3\xA9t\xC3\xA9\xFF\": 1}", "\xC3\xA9t\xC3\xA9\xFF"}, // bytes above 127
		{R"({"first" "second": 1})", "second"},                     // a later quoted text replaces the name
		{R"({"with space, comma": 1})", "with space, comma"},
		{R"({"x:y": true})", "x:y"}, // a colon inside the name is a byte of it
	};
	for (const auto& c : cases)
	{
		Json doc(c.text, std::strlen(c.text), 0);
		const JsonObj* root = static_cast<const JsonObj*>(doc.GetValue());
		ASSERT_TRUE(root && root->GetType() == OBJ) << c.text;
		ASSERT_EQ(root->Size(), 1u) << c.text;
		const JsonVar& var = ((const JsonVar*)*root)[0];
		EXPECT_EQ(Narrow(var.GetId()), c.name) << c.text;
		EXPECT_EQ(var.GetHashId(), Str_8(c.name).Hash_64()) << c.text;
	}
}

TEST(JsonParse, ParsedNamesOutliveTheirDocumentThroughMovesAndCopies)
{
	// Parsed names share the parse's memory; every way a member can leave or
	// be overwritten must leave each name whole and give its memory back once.
	std::string text = R"({"first": 1, "second": "two", "third": [3], "fourth": {"x": null}})";
	JsonVar moved;
	JsonVar copied;
	JsonVar assignedOver;
	{
		Json doc(text.data(), text.size(), 2);
		JsonVar* vars = *static_cast<JsonObj*>(doc.GetValue());
		moved = std::move(vars[0]);
		copied = vars[1];
		JsonVar constructed(std::move(vars[2]));
		EXPECT_EQ(Narrow(constructed.GetId()), "third");
		vars[3] = vars[1]; // a lent name overwritten by a copy
		assignedOver = std::move(vars[3]);
		vars[1] = JsonVar("plain", 5.0f); // and by a move from the heap
		EXPECT_EQ(Narrow(vars[1].ToStr(0, true)), R"("plain":5)");
	}
	EXPECT_EQ(Narrow(moved.ToStr(0, true)), R"("first":1)");
	EXPECT_EQ(Narrow(copied.ToStr(0, true)), R"("second":"two")");
	EXPECT_EQ(Narrow(assignedOver.ToStr(0, true)), R"("second":"two")");
	EXPECT_EQ(moved.GetHashId(), Str_8("first").Hash_64());
}

TEST(JsonParse, ParsedStringsOutliveTheirDocumentAndStayChangeable)
{
	// Parsed string values share the parse's memory; changing one in place,
	// assigning over it, copying or moving it must keep every text whole.
	std::string text = R"(["alpha", "beta", "gamma", "delta", "epsilon"])";
	JsonStr moved;
	JsonStr copied;
	Str_8 changed;
	{
		Json doc(text.data(), text.size(), 0);
		JsonBase* const* items = *static_cast<JsonArray*>(doc.GetValue());
		JsonStr& a = *static_cast<JsonStr*>(items[0]);
		JsonStr& b = *static_cast<JsonStr*>(items[1]);
		JsonStr& c = *static_cast<JsonStr*>(items[2]);
		JsonStr& d = *static_cast<JsonStr*>(items[3]);
		JsonStr& e = *static_cast<JsonStr*>(items[4]);
		Str_8& inPlace = a;
		inPlace += Str_8("_grown"); // replaces the buffer the heap's way
		changed = inPlace; // the text as the reference now holds it
		moved = std::move(b);
		copied = c;
		d = c;           // a lent text overwritten by a copy
		e = JsonStr(Str_8("heap")); // and by a move from the heap
		EXPECT_EQ(Narrow(doc.ToStr(true)), R"(["alpha_grown","","gamma","gamma","heap"])");
	}
	EXPECT_EQ(Narrow(changed), "alpha_grown");
	EXPECT_EQ(Narrow(moved.ToStr(0, true)), R"("beta")");
	EXPECT_EQ(Narrow(copied.ToStr(0, true)), R"("gamma")");
}

TEST(JsonParse, EditedParsedTreesAreFreedWhole)
{
	// A parsed tree is freed by kind, its own pieces given back and anything
	// an edit put in it freed the way it was made: values and names from the
	// heap in parsed containers, parsed containers moved into heap ones and
	// back. Under the sanitizers a piece freed twice or never fails here.
	std::string text = R"({"a": {"x": 1, "y": [true, null, "s"]}, "b": [1, 2, {"z": "t"}], "c": "u", "d": 2.5})";
	Json doc(text.data(), text.size(), 0);
	JsonObj& root = *static_cast<JsonObj*>(doc.GetValue());
	root.GetVar("c")->SetValue(JsonArray(2));              // a heap container for a parsed string
	EXPECT_TRUE(root.AddVar(JsonVar(Str_8("e"), 7.0f))); // heap name, and the slots regrow on the heap
	JsonVar* vars = root;
	JsonObj& a = *static_cast<JsonObj*>(vars[0].GetValue());
	JsonArray& y = *static_cast<JsonArray*>(a.GetVar("y")->GetValue());
	y.Push(Str_8("v")); // a heap value in a parsed array
	JsonArray& b = *static_cast<JsonArray*>(vars[1].GetValue());
	JsonObj* z = static_cast<JsonObj*>(((JsonBase**)b)[2]);
	JsonObj detached = std::move(*z); // parsed slots held by a value on the stack
	*z = JsonObj(1);                   // and heap slots in a parsed node
	z->AddVar(JsonVar(Str_8("w"), Str_8("heap")));
	Str_8& own = *static_cast<JsonStr*>(detached.GetVar("z")->GetValue());
	own += Str_8("!");
	EXPECT_EQ(Narrow(doc.ToStr(true)), R"({"a":{"x":1,"y":[true,null,"s","v"]},"b":[1,2,{"w":"heap"}],"c":[],"d":2.50000,"e":7})");
	EXPECT_EQ(Narrow(detached.ToStr(0, true)), R"({"z":"t!"})");
}

namespace
{
	// What a change took out of a parsed tree and must outlive it.
	struct Held
	{
		std::unique_ptr<JsonBase> value;
		std::unique_ptr<JsonVar> var;

		std::string Text() const
		{
			return value ? Narrow(value->ToStr(0, true)) : Narrow(var->ToStr(0, true));
		}
	};

	std::string ShapedDocument(const char* word, int padding)
	{
		std::string text = std::string(R"({"obj": {"k": ")") + word + R"(", "n": [1, 2]}, "arr": [true, ")" + word +
			R"(", {"z": null}], "str": ")" + word + R"(", "empty": "", "big": [)";
		for (int i = 0; i < padding; ++i)
			text += std::string("\"") + word + "\", ";
		return text + "2]}";
	}

	JsonObj* Obj(JsonObj& root) { return static_cast<JsonObj*>(root.GetVar("obj")->GetValue()); }
	JsonArray* Arr(JsonObj& root) { return static_cast<JsonArray*>(root.GetVar("arr")->GetValue()); }
	JsonStr* Text(JsonObj& root) { return static_cast<JsonStr*>(root.GetVar("str")->GetValue()); }

	// Pages this process has mapped.
	UInt_64 MappedPages()
	{
		UInt_64 pages = 0;
		if (FILE* statm = std::fopen("/proc/self/statm", "r"))
		{
			if (std::fscanf(statm, "%lu", &pages) != 1)
				pages = 0;
			std::fclose(statm);
		}
		return pages;
	}
}

TEST(JsonParse, EveryChangeToAParsedTreeIsFreedRightAndWhatLeftItLives)
{
	// A parsed tree nobody changed is freed from its parse's record, without
	// visiting its values. Each change below, alone in its document, must make
	// that document's tree be walked instead: otherwise what the change put in
	// leaks (LeakSanitizer), or what it took out is freed under its holder,
	// which the next parse then overwrites. "big" has slots too large to share.
	const std::string text = ShapedDocument("text", 40000);
	using Change = void (*)(JsonObj& root, Held& held);
	struct Case
	{
		const char* name;
		Change change;
		const char* held;
	};
	const Case cases[] = {
		{"unchanged", [](JsonObj&, Held&) {}, nullptr},
		{"push", [](JsonObj& root, Held&) { Arr(root)->Push(Str_8("heap")); }, nullptr},
		{"insert", [](JsonObj& root, Held&) { JsonNum n(3.0f); Arr(root)->Insert(0, &n); }, nullptr},
		{"pop", [](JsonObj& root, Held&) { Arr(root)->Pop(); }, nullptr},
		{"set value", [](JsonObj& root, Held&) { root.GetVar("str")->SetValue(Str_8("heap")); }, nullptr},
		{"add member", [](JsonObj& root, Held&) { Obj(root)->AddVar(JsonVar(Str_8("h"), 1.0f)); }, nullptr},
		{"assign member", [](JsonObj& root, Held&) { ((JsonVar*)*Obj(root))[0] = JsonVar(Str_8("x"), Str_8("heap")); }, nullptr},
		{"assign object", [](JsonObj& root, Held&) { *Obj(root) = JsonObj(2); }, nullptr},
		{"assign string", [](JsonObj& root, Held&) { *Text(root) = JsonStr(Str_8("heap")); }, nullptr},
		{"text made its own", [](JsonObj& root, Held&) { static_cast<Str_8&>(*Text(root)) += Str_8("!"); }, nullptr},
		// A parsed empty text has no buffer to give back: only the mark tells.
		{"empty text grown", [](JsonObj& root, Held&) {
			 static_cast<Str_8&>(*static_cast<JsonStr*>(root.GetVar("empty")->GetValue())) += Str_8("heap");
		 }, nullptr},
		{"move object out", [](JsonObj& root, Held& held) { held.value.reset(new JsonObj(std::move(*Obj(root)))); }, R"({"k":"text","n":[1,2]})"},
		{"move array out", [](JsonObj& root, Held& held) { held.value.reset(new JsonArray(std::move(*Arr(root)))); }, R"([true,"text",{"z":null}])"},
		{"move string out", [](JsonObj& root, Held& held) { held.value.reset(new JsonStr(std::move(*Text(root)))); }, R"("text")"},
		{"move member out", [](JsonObj& root, Held& held) { held.var.reset(new JsonVar(std::move(((JsonVar*)*Obj(root))[0]))); }, R"("k":"text")"},
		{"assign member out", [](JsonObj& root, Held& held) {
			 held.var.reset(new JsonVar());
			 *held.var = std::move(((JsonVar*)*Obj(root))[0]);
		 }, R"("k":"text")"},
		{"slot taken", [](JsonObj& root, Held& held) {
			 JsonBase** slots = *Arr(root);
			 held.value.reset(slots[0]);
			 slots[0] = new JsonNum(7.0f);
		 }, "true"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Held held;
		{
			Json doc(text.data(), text.size(), 5);
			c.change(*static_cast<JsonObj*>(doc.GetValue()), held);
		}
		// Memory a tree freed is reused by the next parse.
		const std::string other = ShapedDocument("XXXXXXXXXXXXXXXXXXXXXXXX", 40000);
		Json next(other.data(), other.size(), 5);
		ASSERT_NE(next.GetValue(), nullptr);
		if (c.held)
		{
			EXPECT_EQ(held.Text(), c.held);
		}
	}
}

TEST(JsonParse, FreedTreesGiveTheirMemoryBack)
{
	// Parsed trees of a few MiB, freed unchanged and changed, again and again:
	// whatever memory is kept for the next parse stays bounded, so a chunk the
	// document held and never let go would show as growth.
	const std::string text = ShapedDocument("text", 100000);
	auto round = [&text](bool change) {
		Json doc(text.data(), text.size(), 5);
		if (change)
			Arr(*static_cast<JsonObj*>(doc.GetValue()))->Push(1.0f);
	};
	for (bool change : {false, true})
	{
		SCOPED_TRACE(change ? "changed" : "unchanged");
		round(change);
		UInt_64 before = MappedPages();
		for (int i = 0; i < 20; ++i)
			round(change);
		// One tree is ~5 MiB; twenty held would be over 100 MiB.
		EXPECT_LT((MappedPages() - before) * 4096, 24ull << 20);
	}
}
