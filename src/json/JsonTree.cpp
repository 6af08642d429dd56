#include "JsonTree.h"

#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace nqs
{
	// A parsed document is mostly scalars and members: what each node takes is
	// what a large document's tree takes.
	static_assert(sizeof(JsonBase) == 16 && sizeof(JsonBool) == 16 && sizeof(JsonNum) == 16);
	static_assert(sizeof(JsonStr) == 32 && sizeof(JsonVar) == 32);
	static_assert(sizeof(JsonObj) == 48 && sizeof(JsonArray) == 48);

	JsonBase* Duplicate(const JsonBase& value)
	{
		switch (value.GetType())
		{
		case OBJ:
			return new JsonObj(static_cast<const JsonObj&>(value));
		case ARRAY:
			return new JsonArray(static_cast<const JsonArray&>(value));
		case BOOL:
			return new JsonBool(static_cast<const JsonBool&>(value));
		case NUM:
			return new JsonNum(static_cast<const JsonNum&>(value));
		case STR:
			return new JsonStr(static_cast<const JsonStr&>(value));
		default:
			return new JsonBase();
		}
	}

	JsonBase* Duplicate(const JsonBase* value)
	{
		return value ? Duplicate(*value) : nullptr;
	}

	void JsonTree::Free(JsonBase* value, ParsedTree* parsed)
	{
		if (!parsed)
		{
			Destroy(value);
			return;
		}
		// Nothing of an untouched tree lies outside its record: its values,
		// names, texts and shared slots are pieces of its chunks, and nothing
		// else holds a piece of them.
		if (parsed->whole && SlotChunks::Untouched(*parsed))
		{
			for (const std::pair<void*, UInt_64>& slots : parsed->mapped)
				UnmapSlots(slots.first, slots.second);
			SlotChunks::Unhold(*parsed, true);
		}
		else
		{
			Destroy(value);
			SlotChunks::Unhold(*parsed, false);
		}
		DeleteParsedTree(parsed);
	}

	void JsonTree::Destroy(JsonBase* value)
	{
		if (!value)
			return;
		GiveBack give;
		Destroy(value, give);
	}

	namespace
	{
		// A container's slots lie after everything it holds, where its children
		// were made before it closed; the walk would reach them by a jump the
		// processor cannot foresee, and the nodes it holds are read one after
		// another, each load waiting for the one before. So the walk asks ahead:
		// for the nodes up to AHEAD children on, and for the slots of the next
		// child, whose node was asked for before, up to AHEAD_BYTES of them.
		constexpr UInt_64 AHEAD = 16;
		constexpr UInt_64 AHEAD_BYTES = 512;
	}

	void JsonTree::PrefetchSlots(const JsonBase* value)
	{
		if (!value)
			return;
		const Byte* slots;
		UInt_64 bytes;
		if (value->type == OBJ)
		{
			const JsonObj* obj = static_cast<const JsonObj*>(value);
			slots = (const Byte*)obj->vars;
			bytes = obj->HeldSlots() * sizeof(JsonVar);
		}
		else if (value->type == ARRAY)
		{
			const JsonArray* arr = static_cast<const JsonArray*>(value);
			slots = (const Byte*)arr->data;
			bytes = arr->size * sizeof(JsonBase*);
		}
		else
		{
			return;
		}
		if (bytes > AHEAD_BYTES)
			bytes = AHEAD_BYTES;
		for (UInt_64 i = 0; i < bytes; i += 64)
			__builtin_prefetch(slots + i);
	}

	// A parsed value's storage goes back without its destructor running: what
	// the destructor would free is freed here first, and nothing else of it is
	// left to do.
	inline bool JsonTree::DestroyLeaf(JsonBase* value, GiveBack& give)
	{
		if (!value)
			return true;
		if (!value->sharedNode)
			return false;
		switch (value->type)
		{
		case STR:
		{
			JsonStr* str = static_cast<JsonStr*>(value);
			if (str->value.Lent())
				give((void*)str->value.Data(), str->value.Size() + 1);
			else
				str->value.~JsonChars();
			give(str, sizeof(JsonStr));
			return true;
		}
		case NUM:
			give(value, sizeof(JsonNum));
			return true;
		case BOOL:
			give(value, sizeof(JsonBool));
			return true;
		case NULLOBJ:
			give(value, sizeof(JsonBase));
			return true;
		default:
			return false;
		}
	}

	namespace
	{
		bool IsContainer(const JsonBase& value)
		{
			return value.GetType() == OBJ || value.GetType() == ARRAY;
		}

		// The containers a walk has opened and not yet closed, the deepest on
		// top. The first frames lie inside the stack itself, so that walking a
		// shallow tree allocates nothing; a deeper one takes the heap, a few
		// bytes a level, where the call stack would take a frame a level and
		// run out.
		template<typename Frame>
		class Frames
		{
		private:
			static constexpr UInt_64 HELD = 32;
			Frame held[HELD];
			Frame* frames = held;
			UInt_64 count = 0;
			UInt_64 capacity = HELD;

			void Grow()
			{
				UInt_64 grown = capacity * 2;
				Frame* moved = (Frame*)::operator new(grown * sizeof(Frame));
				std::memcpy((void*)moved, (const void*)frames, count * sizeof(Frame));
				if (frames != held)
					::operator delete(frames);
				frames = moved;
				capacity = grown;
			}

		public:
			static_assert(std::is_trivially_copyable_v<Frame>);

			Frames() = default;
			Frames(const Frames&) = delete;
			Frames& operator=(const Frames&) = delete;

			~Frames()
			{
				if (frames != held)
					::operator delete(frames);
			}

			/// Any reference from `Back` is stale after a push.
			void Push(const Frame& frame)
			{
				if (count == capacity)
					Grow();
				frames[count++] = frame;
			}

			Frame& Back()
			{
				return frames[count - 1];
			}

			void Pop()
			{
				--count;
			}

			bool Empty() const
			{
				return !count;
			}
		};
	}

	namespace
	{
		// The levels a walk takes on the call stack, where it is quickest, before
		// it keeps the open containers on a stack of its own: a few kilobytes of
		// the call stack, whatever the depth of the tree.
		constexpr UInt_64 NEAR_LEVELS = 48;
	}

	struct JsonTree::DestroyFrame
	{
		JsonBase* node;
		UInt_64 next; // the slot to look at next
	};

	JsonBase* JsonTree::TakeChild(DestroyFrame& frame, GiveBack& give)
	{
		if (frame.node->type == ARRAY)
		{
			JsonArray* arr = static_cast<JsonArray*>(frame.node);
			JsonBase** data = arr->data;
			UInt_64 count = arr->size;
			for (UInt_64 i = frame.next; i < count; ++i)
			{
				if (!i)
					for (UInt_64 j = 1; j < count && j < AHEAD; ++j)
						__builtin_prefetch(data[j]);
				if (i + AHEAD < count)
					__builtin_prefetch(data[i + AHEAD]);
				if (i + 1 < count)
					PrefetchSlots(data[i + 1]);
				if (!DestroyScalar(data[i], give))
				{
					frame.next = i + 1;
					return data[i];
				}
			}
			return nullptr;
		}
		JsonObj* obj = static_cast<JsonObj*>(frame.node);
		JsonVar* vars = obj->vars;
		UInt_64 count = obj->size;
		// Shared slots of a parsed object are given back whole, without their
		// members' destructors, so the names go back here; other slots free
		// their names when they are freed.
		bool names = obj->sharedNode && obj->sharedSlots;
		UInt_64 held = obj->HeldSlots();
		for (UInt_64 i = frame.next; i < held; ++i)
		{
			JsonVar& var = vars[i];
			if (i >= count && !var.Value() && !var.id.Data())
				continue; // a free slot, as slots past the size mostly are
			if (!i)
				for (UInt_64 j = 1; j < count && j < AHEAD; ++j)
					__builtin_prefetch(vars[j].Value());
			if (i + AHEAD < count)
				__builtin_prefetch(vars[i + AHEAD].Value());
			if (i + 1 < count)
				PrefetchSlots(vars[i + 1].Value());
			JsonBase* child = var.Value();
			if (names)
			{
				if (var.id.Lent())
					give((void*)var.id.Data(), var.id.Size() + 1);
				else
					var.id.~JsonChars();
			}
			else
			{
				var.SetRaw(nullptr); // the slots' destructors will run
			}
			if (!DestroyScalar(child, give))
			{
				frame.next = i + 1;
				return child;
			}
		}
		return nullptr;
	}

	void JsonTree::ForgetElements(JsonArray* arr)
	{
		// The slots' count stays what is there, so that they are freed as made.
		arr->rawSize = arr->HeldSlots();
		arr->trimmed = false;
		arr->size = 0;
	}

	void JsonTree::FreeEmptied(JsonBase* value, GiveBack& give)
	{
		if (!value->sharedNode)
		{
			// The elements are taken; the slots alone remain to be freed.
			if (value->type == ARRAY)
				ForgetElements(static_cast<JsonArray*>(value));
			delete value;
			return;
		}
		if (value->type == OBJ)
		{
			JsonObj* obj = static_cast<JsonObj*>(value);
			if (obj->sharedSlots)
				give(obj->vars, obj->HeldSlots() * sizeof(JsonVar));
			else
				obj->Release();
			give(obj, sizeof(JsonObj));
			return;
		}
		JsonArray* arr = static_cast<JsonArray*>(value);
		if (arr->sharedSlots)
		{
			give(arr->data, arr->HeldSlots() * sizeof(JsonBase*));
		}
		else
		{
			ForgetElements(arr);
			arr->Release();
		}
		give(arr, sizeof(JsonArray));
	}

	void JsonTree::Destroy(JsonBase* value, GiveBack& give)
	{
		if (DestroyLeaf(value, give))
			return;
		if (!IsContainer(*value))
		{
			delete value;
			return;
		}
		DestroyNear(value, give, 0);
	}

	void JsonTree::DestroyNear(JsonBase* value, GiveBack& give, UInt_64 depth)
	{
		DestroyFrame frame{value, 0};
		while (JsonBase* child = TakeChild(frame, give))
		{
			if (depth < NEAR_LEVELS)
				DestroyNear(child, give, depth + 1);
			else
				DestroyFar(child, give);
		}
		FreeEmptied(value, give);
	}

	void JsonTree::DestroyFar(JsonBase* value, GiveBack& give)
	{
		Frames<DestroyFrame> open;
		open.Push({value, 0});
		while (!open.Empty())
		{
			if (JsonBase* child = TakeChild(open.Back(), give))
			{
				open.Push({child, 0});
				continue;
			}
			JsonBase* emptied = open.Back().node;
			open.Pop();
			FreeEmptied(emptied, give);
		}
	}

	namespace
	{
		struct CopyFrame
		{
			const JsonBase* from;
			JsonBase* to;
			UInt_64 next; // the child to copy next
		};
	}

	JsonBase* JsonTree::Shell(const JsonBase& value)
	{
		if (value.type == ARRAY)
		{
			const JsonArray& from = static_cast<const JsonArray&>(value);
			JsonArray* arr = new JsonArray();
			arr->data = NewSlots<JsonBase*>(from.rawSize);
			arr->size = from.size;
			arr->extra = from.extra;
			arr->rawSize = from.rawSize;
			return arr;
		}
		if (value.type == OBJ)
		{
			const JsonObj& from = static_cast<const JsonObj&>(value);
			JsonObj* obj = new JsonObj();
			obj->vars = NewSlots<JsonVar>(from.rawSize);
			obj->size = from.size;
			obj->extra = from.extra;
			obj->rawSize = from.rawSize;
			return obj;
		}
		return Duplicate(value);
	}

	void JsonTree::CopyChildren(JsonBase& to, const JsonBase& from)
	{
		Frames<CopyFrame> open;
		open.Push({&from, &to, 0});
		while (!open.Empty())
		{
			CopyFrame& frame = open.Back();
			const JsonBase* child;
			JsonBase** slot;
			if (frame.from->type == ARRAY)
			{
				const JsonArray* arr = static_cast<const JsonArray*>(frame.from);
				if (frame.next == arr->size)
				{
					open.Pop();
					continue;
				}
				child = arr->data[frame.next];
				slot = &static_cast<JsonArray*>(frame.to)->data[frame.next];
			}
			else
			{
				const JsonObj* obj = static_cast<const JsonObj*>(frame.from);
				if (frame.next == obj->size)
				{
					open.Pop();
					continue;
				}
				const JsonVar& var = obj->vars[frame.next];
				JsonVar& copy = static_cast<JsonObj*>(frame.to)->vars[frame.next];
				copy.hashId = var.hashId;
				copy.id = var.id;
				child = var.Value();
				slot = &copy.value;
			}
			++frame.next;
			if (!child)
				continue;
			*slot = Shell(*child);
			if (IsContainer(*child))
				open.Push({child, *slot, 0});
		}
	}
}
