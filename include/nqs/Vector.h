#pragma once

#include "nqs/Types.h"
#include "nqs/Util.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace nqs
{
	/// An owning, growable array that keeps spare slots and grows and shrinks
	/// by whole strides.
	///
	/// The first `size` of `rawSize` slots are in use. A push that would take
	/// the last free slot grows the storage by `stride` slots first, so with a
	/// stride a push always leaves a free slot; a pop that leaves more than a
	/// stride unused gives one stride back, and a vector of at most one stride
	/// of slots keeps them. A stride of 0 keeps exactly as many slots as
	/// elements. `data` is null only for a default-constructed or moved-from
	/// vector, or one cleared with stride 0. Every slot is a default-initialised
	/// `T` (plain values start unset); surviving elements are moved into new
	/// storage in ascending order. Copies are deep. Nothing checks indices:
	/// callers keep within `Size()`. `N` is the type of sizes and indices.
	template<typename T, typename N = UInt_64>
	class Vector
	{
	private:
		N rawSize;
		N size;
		N stride;
		T* data;

		// Replaces the storage with `newRawSize` slots, moving the first `count` elements.
		void Reallocate(N newRawSize, N count)
		{
			T* result = new T[newRawSize];
			for (N i = 0; i < count; ++i)
				result[i] = std::move(data[i]);
			delete[] data;
			data = result;
			rawSize = newRawSize;
		}

		// Slot count for `count` elements: a whole number of strides, or exact with stride 0.
		N RoundUp(N count) const
		{
			if (!stride)
				return count;
			return count / stride * stride + (count % stride ? stride : 0);
		}

		// The slot count a single push leaves, from `slots` slots holding `count` elements.
		N GrownSlots(N slots, N count) const
		{
			if (count + 1 < slots)
				return slots;
			return stride ? slots + stride : count + 1;
		}

		// The slot count a single pop leaves, from `slots` slots now holding `count`
		// elements. A vector with no more than one stride of slots keeps them all:
		// `slots - stride` would wrap around there (after `ExactSize`, say).
		N ShrunkSlots(N slots, N count) const
		{
			if (!stride)
				return count;
			if (slots > stride && count < slots - stride)
				return slots - stride;
			return slots;
		}

	public:
		/// The null vector: no slots, stride 5.
		Vector()
			: rawSize(0), size(0), stride(5), data(nullptr)
		{
		}

		/// `size` default-initialised elements and `stride` spare slots.
		Vector(N size, N stride)
			: rawSize(size + stride), size(size), stride(stride), data(new T[size + stride])
		{
		}

		/// Copies of the listed elements and `stride` spare slots.
		Vector(std::initializer_list<T> list, N stride = 5)
			: rawSize((N)list.size() + stride), size((N)list.size()), stride(stride), data(new T[rawSize])
		{
			N i = 0;
			for (const T& item : list)
				data[i++] = item;
		}

		// No default stride here: with one, `Vector(0, stride)` would also match
		// this form through the null pointer and be ambiguous.
		/// Copies of the `size` elements at `values` and `stride` spare slots.
		Vector(const T* values, N size, N stride)
			: rawSize(size + stride), size(size), stride(stride), data(new T[rawSize])
		{
			for (N i = 0; i < size; ++i)
				data[i] = values[i];
		}

		/// Takes the source's storage; the source is left null with stride 0,
		/// so it then keeps its slots exact.
		Vector(Vector&& vec) noexcept
			: rawSize(vec.rawSize), size(vec.size), stride(vec.stride), data(vec.data)
		{
			vec.rawSize = 0;
			vec.size = 0;
			vec.stride = 0;
			vec.data = nullptr;
		}

		/// Copies keep the source's slot count and stride; a copy of the null
		/// vector is null.
		Vector(const Vector& vec)
			: rawSize(vec.rawSize), size(vec.size), stride(vec.stride), data(vec.data ? new T[vec.rawSize] : nullptr)
		{
			for (N i = 0; i < size; ++i)
				data[i] = vec.data[i];
		}

		~Vector()
		{
			delete[] data;
		}

		/// Takes the source's storage; the source is left null with stride 0.
		Vector& operator=(Vector&& vec) noexcept
		{
			if (this == &vec)
				return *this;
			delete[] data;
			rawSize = vec.rawSize;
			size = vec.size;
			stride = vec.stride;
			data = vec.data;
			vec.rawSize = 0;
			vec.size = 0;
			vec.stride = 0;
			vec.data = nullptr;
			return *this;
		}

		/// Replaces the elements, slot count and stride with the source's.
		Vector& operator=(const Vector& vec)
		{
			if (this == &vec)
				return *this;
			T* result = vec.data ? new T[vec.rawSize] : nullptr;
			for (N i = 0; i < vec.size; ++i)
				result[i] = vec.data[i];
			delete[] data;
			data = result;
			rawSize = vec.rawSize;
			size = vec.size;
			stride = vec.stride;
			return *this;
		}

		///@{
		/// Equality of the elements in use; spare slots and stride do not count.
		/// Plain values compare by their bytes; elements that own storage compare
		/// with their own `==`, since their bytes are only pointers.
		bool operator==(const Vector& vec) const
		{
			if (size != vec.size)
				return false;
			if constexpr (std::is_trivially_copyable_v<T>)
				return Util::Compare(data, vec.data, sizeof(T) * size);
			else
			{
				for (N i = 0; i < size; ++i)
					if (!(data[i] == vec.data[i]))
						return false;
				return true;
			}
		}

		bool operator!=(const Vector& vec) const
		{
			return !(*this == vec);
		}
		///@}

		///@{
		/// Appends, as `Push` does.
		Vector& operator+=(std::initializer_list<T> values)
		{
			Push(values);
			return *this;
		}

		Vector& operator+=(T value)
		{
			Push(std::move(value));
			return *this;
		}
		///@}

		/// The slots; null in the null state.
		operator T*() const
		{
			return data;
		}

		/// The slots allocated, in use and spare.
		N RawSize() const
		{
			return rawSize;
		}

		/// The elements in use.
		N Size() const
		{
			return size;
		}

		/// The slots added or given back at a time; 0 for exact storage.
		N Stride() const
		{
			return stride;
		}

		/// Index of the last element; 0 when empty.
		N End() const
		{
			return size ? size - 1 : 0;
		}

		/// Exchanges the elements at `a` and `b`.
		void Swap(N a, N b)
		{
			T tmp = std::move(data[a]);
			data[a] = std::move(data[b]);
			data[b] = std::move(tmp);
		}

		///@{
		/// Copies `count` elements of `src`, from its start, over the elements at
		/// `dstOffset`. Nothing is written when they would reach past `size`, or
		/// past the end of a `Vector` source.
		void Copy(N dstOffset, const Vector& src, N count)
		{
			if (count > src.size)
				return;
			Copy(dstOffset, src.data, count);
		}

		void Copy(N dstOffset, const T* src, N count)
		{
			if (dstOffset > size || count > size - dstOffset)
				return;
			for (N i = 0; i < count; ++i)
				data[dstOffset + i] = src[i];
		}
		///@}

		/// Inserts `value` before `index`; an index past the end appends.
		void Insert(N index, T value)
		{
			if (index >= size)
			{
				Push(std::move(value));
				return;
			}
			Push(T());
			for (N i = size - 1; i > index; --i)
				data[i] = std::move(data[i - 1]);
			data[index] = std::move(value);
		}

		/// Removes and returns the element at `index`, shrinking as `Pop` does;
		/// a default `T` when out of range.
		T Remove(N index)
		{
			if (index >= size)
				return T();
			T value = std::move(data[index]);
			for (N i = index + 1; i < size; ++i)
				data[i - 1] = std::move(data[i]);
			Pop();
			return value;
		}

		/// Appends `value`, growing by a stride when it would take the last free slot.
		void Push(T value)
		{
			N slots = GrownSlots(rawSize, size);
			if (slots != rawSize)
				Reallocate(slots, size);
			data[size++] = std::move(value);
		}

		///@{
		/// Appends copies of `count` elements (of `values`, of a vector, of a
		/// list), reallocating at most once but ending with the slot count that
		/// as many single pushes would leave. `values` may point into this
		/// vector: they are copied before the old storage is released.
		void Push(const T* values, N count)
		{
			if (!count)
				return;
			N slots = rawSize;
			for (N i = 0; i < count; ++i)
				slots = GrownSlots(slots, size + i);
			if (slots == rawSize)
			{
				for (N i = 0; i < count; ++i)
					data[size + i] = values[i];
				size += count;
				return;
			}
			T* result = new T[slots];
			for (N i = 0; i < count; ++i)
				result[size + i] = values[i];
			for (N i = 0; i < size; ++i)
				result[i] = std::move(data[i]);
			delete[] data;
			data = result;
			rawSize = slots;
			size += count;
		}

		void Push(const Vector& values)
		{
			Push(values.data, values.size);
		}

		void Push(std::initializer_list<T> values)
		{
			Push(values.begin(), (N)values.size());
		}
		///@}

		/// Removes and returns the last element, giving back a stride of slots
		/// when more than a stride are left unused (or every spare slot with
		/// stride 0); a default `T` when empty, and nothing changes.
		T Pop()
		{
			if (!size)
				return T();
			T value = std::move(data[--size]);
			if (!stride)
				Reallocate(size, size);
			else
			{
				N slots = ShrunkSlots(rawSize, size);
				if (slots != rawSize)
					Reallocate(slots, size);
			}
			return value;
		}

		/// Removes the last `count` elements (all when `count` exceeds the size),
		/// reallocating at most once but ending with the slot count that as many
		/// single pops would leave.
		void Pop(N count)
		{
			if (!size || !count)
				return;
			N removed = count > size ? size : count;
			N slots = rawSize;
			for (N i = 1; i <= removed; ++i)
				slots = ShrunkSlots(slots, size - i);
			size -= removed;
			if (slots != rawSize)
				Reallocate(slots, size);
		}

		/// Reallocates to `newSize` rounded up to a whole number of strides
		/// (exactly `newSize` with stride 0), keeping the first min(size,
		/// newSize) elements; added elements are default-initialised. Nothing
		/// happens at the current size.
		void Resize(N newSize)
		{
			if (newSize == size)
				return;
			Reallocate(RoundUp(newSize), newSize < size ? newSize : size);
			size = newSize;
		}

		/// Drops the spare slots so that exactly `size` remain.
		void ExactSize()
		{
			if (rawSize == size)
				return;
			Reallocate(size, size);
		}

		/// Drops every element and leaves `stride` fresh slots (null with stride
		/// 0). An empty vector keeps its spare slots.
		void Clear()
		{
			if (!size)
				return;
			delete[] data;
			data = stride ? new T[stride] : nullptr;
			rawSize = stride;
			size = 0;
		}
	};
}
