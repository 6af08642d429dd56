#pragma once

// The operations on whole trees of values: duplication of a value known only
// by its base, and the destruction and freeing of a tree, parsed or built.

#include "internal/JsonArena.h"

#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/JsonVar.h"

namespace nqs
{
	/// A new heap copy of `value`, of the class its `type` names; any other type
	/// gives a new null value.
	JsonBase* Duplicate(const JsonBase& value);

	/// A null pointer stays null.
	JsonBase* Duplicate(const JsonBase* value);

	/// Destroys and frees a value with everything below it; null does nothing.
	/// The values the parser made are of known classes: they are taken apart by
	/// kind, without a virtual call each, and their pieces given back in runs.
	/// Any other value is deleted as it is, once its children are taken from it.
	///
	/// A tree built in code may be as deep as memory allows, so no walk here
	/// takes the call stack further than a few dozen levels: below them the
	/// open containers wait on a stack of their own, and a container's
	/// destructor or copy constructor never reaches below its own children.
	struct JsonTree
	{
		static void Destroy(JsonBase* value);

		/// Fills `to`, a container of `from`'s kind made with `from`'s counts and
		/// slots but no children yet, with deep copies of `from`'s children.
		static void CopyChildren(JsonBase& to, const JsonBase& from);

		/// Destroys and frees the root `value` of a document with the record of
		/// its parse, or null when it was not parsed; the record goes too.
		static void Free(JsonBase* value, ParsedTree* parsed);

		/// Marks a parsed value, or a parsed member, as changed; the change of
		/// any other is nobody's concern.
		static void Touch(const JsonBase* value)
		{
			if (value->sharedNode)
				SlotChunks::Touch(value);
		}
		static void Touch(const JsonVar& var);

	private:
		static void Destroy(JsonBase* value, GiveBack& give);

		// Destroys a parsed scalar, or nothing; false for a container or a
		// value not made by the parser.
		static bool DestroyLeaf(JsonBase* value, GiveBack& give);

		// Asks for the first slots of a container, if `value` is one.
		static void PrefetchSlots(const JsonBase* value);

		// Destroys the children of the container at `frame` that hold none of
		// their own, up to the next container child, which it takes out and
		// returns; null once none is left. Either way freeing the container
		// then reaches no further.
		struct DestroyFrame;
		static JsonBase* TakeChild(DestroyFrame& frame, GiveBack& give);

		// Destroys a value that holds no children; false for a container.
		static bool DestroyScalar(JsonBase* value, GiveBack& give)
		{
			if (DestroyLeaf(value, give))
				return true;
			if (value->type == OBJ || value->type == ARRAY)
				return false;
			delete value;
			return true;
		}

		// Makes an array whose elements were taken out hold none.
		static void ForgetElements(JsonArray* arr);

		// Destroys a container `depth` levels below the start of the walk.
		static void DestroyNear(JsonBase* value, GiveBack& give, UInt_64 depth);

		// Destroys a container with the open ones on a stack of its own.
		static void DestroyFar(JsonBase* value, GiveBack& give);

		// Frees a container whose children are all taken out.
		static void FreeEmptied(JsonBase* value, GiveBack& give);

		// A copy of `value`: for a container, one with its counts and empty
		// slots, which the copy walk then fills.
		static JsonBase* Shell(const JsonBase& value);
	};

	inline void JsonTree::Touch(const JsonVar& var)
	{
		if (var.id.Lent())
			SlotChunks::Touch(var.id.Data());
	}

	/// What the two containers share: their slot array and its counts.
	struct JsonSlots
	{
		/// Moves the slots and counts of `from` into `to`, which holds none, and
		/// leaves `from` empty; `slots` names the container's array.
		template<typename C, typename P>
		static void Move(C& to, C& from, P C::*slots)
		{
			to.sharedSlots = from.sharedSlots;
			to.trimmed = from.trimmed;
			to.size = from.size;
			to.extra = from.extra;
			to.rawSize = from.rawSize;
			to.*slots = from.*slots;
			from.sharedSlots = false;
			from.trimmed = false;
			from.size = 0;
			from.extra = 0;
			from.rawSize = 0;
			from.*slots = nullptr;
		}
	};
}
