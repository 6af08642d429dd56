#pragma once

#include "nqs/Types.h"
#include "nqs/Util.h"

#include <initializer_list>
#include <utility>

namespace nqs
{
	/// An owning, growable array that keeps spare slots and grows and shrinks
	/// by whole strides.
	///
	/// The first `size` of `rawSize` slots are in use. A stride of 0 keeps
	/// exactly as many slots as elements. `data` is null only for a
	/// default-constructed or moved-from vector, or one cleared with stride 0.
	/// Every slot is a default-constructed `T`; surviving elements are moved
	/// into new storage in ascending order. Nothing checks indices.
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

	public:
		Vector()
			: rawSize(0), size(0), stride(5), data(nullptr)
		{
		}

		Vector(N size, N stride)
			: rawSize(size + stride), size(size), stride(stride), data(new T[size + stride])
		{
		}

		Vector(std::initializer_list<T> list, N stride = 5)
			: rawSize((N)list.size() + stride), size((N)list.size()), stride(stride), data(new T[rawSize])
		{
			N i = 0;
			for (const T& item : list)
				data[i++] = item;
		}

		Vector(const T* values, N size, N stride = 5)
			: rawSize(size + stride), size(size), stride(stride), data(new T[rawSize])
		{
			for (N i = 0; i < size; ++i)
				data[i] = values[i];
		}

		Vector(Vector&& vec) noexcept
			: rawSize(vec.rawSize), size(vec.size), stride(vec.stride), data(vec.data)
		{
			vec.rawSize = 0;
			vec.size = 0;
			vec.stride = 0;
			vec.data = nullptr;
		}

		/// Copies keep the source's slot count and stride.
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

		/// Byte-wise equality of the elements in use; spare slots and stride do not count.
		bool operator==(const Vector& vec) const
		{
			return size == vec.size && Util::Compare(data, vec.data, sizeof(T) * size);
		}

		bool operator!=(const Vector& vec) const
		{
			return !(*this == vec);
		}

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

		operator T*() const
		{
			return data;
		}

		N RawSize() const
		{
			return rawSize;
		}

		N Size() const
		{
			return size;
		}

		N Stride() const
		{
			return stride;
		}

		/// Index of the last element; 0 when empty.
		N End() const
		{
			return size ? size - 1 : 0;
		}

		void Swap(N a, N b)
		{
			T tmp = std::move(data[a]);
			data[a] = std::move(data[b]);
			data[b] = std::move(tmp);
		}

		/// Copies `count` elements of `src`, from its start, over the elements at
		/// `dstOffset`. Nothing is written when they would reach past `size`.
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

		void Push(T value)
		{
			if (size + 1 >= rawSize)
				Reallocate(stride ? rawSize + stride : size + 1, size);
			data[size++] = std::move(value);
		}

		/// Appends `count` elements, growing once to the whole strides that hold
		/// them and a spare slot, as repeated single pushes would.
		void Push(const T* values, N count)
		{
			if (!count)
				return;
			if (size + count >= rawSize)
				Reallocate(stride ? RoundUp(size + count + 1) : size + count, size);
			for (N i = 0; i < count; ++i)
				data[size + i] = values[i];
			size += count;
		}

		void Push(const Vector& values)
		{
			if (&values == this)
			{
				Vector copy(values);
				Push(copy.data, copy.size);
				return;
			}
			Push(values.data, values.size);
		}

		void Push(std::initializer_list<T> values)
		{
			Push(values.begin(), (N)values.size());
		}

		T Pop()
		{
			if (!size)
				return T();
			T value = std::move(data[--size]);
			if (!stride)
				Reallocate(size, size);
			else if (rawSize != stride && size < rawSize - stride)
				Reallocate(rawSize - stride, size);
			return value;
		}

		/// Removes the last `count` elements (all when `count` exceeds the size),
		/// shrinking to the whole strides that still hold the rest.
		void Pop(N count)
		{
			if (!size || !count)
				return;
			size -= count > size ? size : count;
			N wanted = stride ? RoundUp(size + 1) : size;
			if (stride && wanted < stride)
				wanted = stride;
			if (wanted < rawSize)
				Reallocate(wanted, size);
		}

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
