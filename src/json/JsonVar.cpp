#include "nqs/json/JsonVar.h"

#include "JsonText.h"
#include "JsonTree.h"

#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

#include <utility>

namespace nqs
{
	JsonVar::JsonVar(Str_8 id)
		: hashId(Str_8::Hash_64(id)), id(std::move(id)), value(nullptr)
	{
	}

	// Once the delegated constructor returns, the object counts as built, so if making the node
	// throws, the destructor still runs and hands the id back. The same holds for the overloads
	// below.
	JsonVar::JsonVar(Str_8 id, const JsonBase* value) : JsonVar(std::move(id)) { SetRaw(Duplicate(value)); }
	JsonVar::JsonVar(Str_8 id, const JsonBase& value) : JsonVar(std::move(id)) { SetRaw(Duplicate(value)); }
	JsonVar::JsonVar(Str_8 id, const JsonObj& value) : JsonVar(std::move(id)) { SetRaw(new JsonObj(value)); }
	JsonVar::JsonVar(Str_8 id, const JsonArray& value) : JsonVar(std::move(id)) { SetRaw(new JsonArray(value)); }
	JsonVar::JsonVar(Str_8 id, const JsonBool& value) : JsonVar(std::move(id)) { SetRaw(new JsonBool(value)); }
	JsonVar::JsonVar(Str_8 id, bool value) : JsonVar(std::move(id)) { SetRaw(new JsonBool(value)); }
	JsonVar::JsonVar(Str_8 id, const JsonNum& value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, SInt_64 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, UInt_64 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, SInt_32 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, UInt_32 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, SInt_16 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, UInt_16 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, SInt_8 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, UInt_8 value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, double value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, float value) : JsonVar(std::move(id)) { SetRaw(new JsonNum(value)); }
	JsonVar::JsonVar(Str_8 id, const JsonStr& value) : JsonVar(std::move(id)) { SetRaw(new JsonStr(value)); }
	JsonVar::JsonVar(Str_8 id, Str_8 value) : JsonVar(std::move(id)) { SetRaw(new JsonStr(std::move(value))); }
	JsonVar::JsonVar(Str_8 id, const Char_8* str, UInt_64 size) : JsonVar(std::move(id)) { SetRaw(new JsonStr(str, size)); }
	JsonVar::JsonVar(Str_8 id, const Char_8* str) : JsonVar(std::move(id)) { SetRaw(new JsonStr(Str_8(str))); }

	void JsonVar::Touched(const JsonVar& var)
	{
		JsonTree::Touch(var);
	}

	JsonVar::JsonVar(const JsonVar& var)
		: hashId(var.hashId), id(var.id), value(Duplicate(var.Value()))
	{
	}

	JsonVar& JsonVar::operator=(JsonVar&& var) noexcept
	{
		if (this == &var)
			return *this;
		JsonTree::Touch(*this);
		JsonTree::Touch(var);
		JsonTree::Destroy(Value());
		hashId = var.hashId;
		id = std::move(var.id);
		value = var.value;
		var.hashId = 0;
		var.value = nullptr;
		return *this;
	}

	JsonVar& JsonVar::operator=(const JsonVar& var)
	{
		if (this == &var)
			return *this;
		// The duplicate is made before the old value goes, in case `var` lies inside it.
		JsonBase* copy = Duplicate(var.Value());
		internal::JsonChars name = var.id;
		JsonTree::Touch(*this);
		JsonTree::Destroy(Value());
		hashId = var.hashId;
		id = std::move(name);
		value = copy;
		return *this;
	}

	JsonVar::~JsonVar()
	{
		JsonTree::Destroy(Value());
	}

	// Takes ownership of newValue, which has to be a heap node that nothing else will free.
	void JsonVar::Replace(JsonBase* newValue)
	{
		JsonTree::Touch(*this);
		JsonTree::Destroy(Value());
		SetRaw(newValue);
	}

	UInt_64 JsonVar::GetHashId() const
	{
		return hashId;
	}

	Str_8 JsonVar::GetId() const
	{
		return id.Copy();
	}

	// The pointer is borrowed: it dangles once this variable is assigned to, given another value
	// or destroyed.
	const JsonBase* JsonVar::GetValue() const
	{
		return Value();
	}

	JsonBase* JsonVar::GetValue()
	{
		return Value();
	}

	// Null is ignored and the present value stays, so this overload cannot be used to clear a
	// variable.
	void JsonVar::SetValue(const JsonBase* newValue)
	{
		if (newValue)
			Replace(Duplicate(*newValue));
	}

	// In this and the following overloads the new node is built as the argument, before Replace
	// runs, so newValue is read while the old node still exists.
	void JsonVar::SetValue(const JsonBase& newValue) { Replace(Duplicate(newValue)); }
	void JsonVar::SetValue(const JsonObj& newValue) { Replace(new JsonObj(newValue)); }
	void JsonVar::SetValue(const JsonArray& newValue) { Replace(new JsonArray(newValue)); }
	void JsonVar::SetValue(const JsonBool& newValue) { Replace(new JsonBool(newValue)); }
	void JsonVar::SetValue(bool newValue) { Replace(new JsonBool(newValue)); }
	void JsonVar::SetValue(const JsonNum& newValue) { Replace(new JsonNum(newValue)); }
	void JsonVar::SetValue(float newValue) { Replace(new JsonNum(newValue)); }
	void JsonVar::SetValue(const JsonStr& newValue) { Replace(new JsonStr(newValue)); }
	void JsonVar::SetValue(const Str_8& newValue) { Replace(new JsonStr(newValue)); }
	void JsonVar::SetValue(const Char_8* newValue, UInt_64 size) { Replace(new JsonStr(newValue, size)); }
	void JsonVar::SetValue(const Char_8* newValue) { Replace(new JsonStr(Str_8(newValue))); }

	Str_8 JsonVar::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(*this, level, compact);
	}

	Str_8 JsonVar::ToStr(UInt_64 level, bool compact, JsonSyntax syntax) const
	{
		return JsonText::Of(*this, level, compact, syntax);
	}
}
