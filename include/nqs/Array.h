#pragma once

#include "nqs/Types.h"
#include "nqs/Util.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace nqs
{
	/// An owning array of exactly `size` elements.
	///
	/// Every change of size reallocates to the exact new count, moving the
	/// surviving elements. `data` is null for a default-constructed, moved-from
	/// or cleared array; `Array(0)` holds a zero-length allocation instead.
	/// Copies are deep. Nothing checks indices: callers keep within `Size()`.
	/// `T` must be default-constructible and move-assignable; new slots are
	/// default-initialised, so plain values in them start unset. `N` is the
	/// type of sizes and indices.
	template<typename T, typename N = UInt_64>
	class Array
	{
	private:
		T* data;
		N size;

		// Moves the first `count` elements into a fresh allocation of `newSize`.
		void Reallocate(N newSize, N count)
		{
			T* result = new T[newSize];
			for (N i = 0; i < count; ++i)
				result[i] = std::move(data[i]);
			delete[] data;
			data = result;
			size = newSize;
		}

	public:
		/// The null array: no storage, size 0.
		Array()
			: data(nullptr), size(0)
		{
		}

		/// `size` default-initialised elements. Braces make a list instead:
		/// `Array<UInt_64>{5}` holds the one element 5.
		explicit Array(N size)
			: data(new T[size]), size(size)
		{
		}

		/// Copies of the listed elements, in order.
		Array(std::initializer_list<T> list)
			: data(new T[list.size()]), size((N)list.size())
		{
			N i = 0;
			for (const T& item : list)
				data[i++] = item;
		}

		/// Copies of the `size` elements at `data`.
		Array(const T* const data, const N size)
			: data(new T[size]), size(size)
		{
			for (N i = 0; i < size; ++i)
				this->data[i] = data[i];
		}

		/// Takes the source's storage; the source is left null.
		Array(Array&& array) noexcept
			: data(array.data), size(array.size)
		{
			array.data = nullptr;
			array.size = 0;
		}

		/// A deep copy. A copy of the null array is empty but not null (a
		/// zero-length allocation).
		Array(const Array& array)
			: data(new T[array.size]), size(array.size)
		{
			for (N i = 0; i < size; ++i)
				data[i] = array.data[i];
		}

		~Array()
		{
			delete[] data;
		}

		/// Takes the source's storage; the source is left null.
		Array& operator=(Array&& array) noexcept
		{
			if (this == &array)
				return *this;
			delete[] data;
			data = array.data;
			size = array.size;
			array.data = nullptr;
			array.size = 0;
			return *this;
		}

		///@{
		/// Replaces the elements with copies; as with the copy constructor, the
		/// result is never null.
		Array& operator=(const Array& array)
		{
			if (this == &array)
				return *this;
			T* result = new T[array.size];
			for (N i = 0; i < array.size; ++i)
				result[i] = array.data[i];
			delete[] data;
			data = result;
			size = array.size;
			return *this;
		}

		Array& operator=(std::initializer_list<T> list)
		{
			return *this = Array(list);
		}
		///@}

		///@{
		/// Equal sizes and equal elements. Plain values compare by their bytes;
		/// elements that own storage (strings, arrays) compare with their own
		/// `==`, since their bytes are only pointers.
		bool operator==(const Array& array) const
		{
			if (size != array.size)
				return false;
			if constexpr (std::is_trivially_copyable_v<T>)
				return Util::Compare(data, array.data, sizeof(T) * size);
			else
			{
				for (N i = 0; i < size; ++i)
					if (!(data[i] == array.data[i]))
						return false;
				return true;
			}
		}

		bool operator!=(const Array& array) const
		{
			return !(*this == array);
		}
		///@}

		///@{
		/// Appends, as `Push` does.
		Array& operator+=(const Array& value)
		{
			Push(value);
			return *this;
		}

		Array& operator+=(std::initializer_list<T> value)
		{
			Push(value);
			return *this;
		}

		Array& operator+=(T value)
		{
			Push(std::move(value));
			return *this;
		}
		///@}

		/// The elements; null in the null state.
		operator T*() const
		{
			return data;
		}

		/// The element count, which is also the count allocated.
		N Size() const
		{
			return size;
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

		/// Inserts `value` before `index`; an index past the end appends.
		void Insert(N index, T value)
		{
			if (index > size)
				index = size;
			T* result = new T[size + 1];
			for (N i = 0; i < index; ++i)
				result[i] = std::move(data[i]);
			result[index] = std::move(value);
			for (N i = index; i < size; ++i)
				result[i + 1] = std::move(data[i]);
			delete[] data;
			data = result;
			++size;
		}

		/// Removes and returns the element at `index`; a default `T` when out of range.
		T Remove(N index)
		{
			if (index >= size)
				return T();
			T value = std::move(data[index]);
			T* result = new T[size - 1];
			for (N i = 0; i < index; ++i)
				result[i] = std::move(data[i]);
			for (N i = index + 1; i < size; ++i)
				result[i - 1] = std::move(data[i]);
			delete[] data;
			data = result;
			--size;
			return value;
		}

		/// Appends `value`, reallocating to the new exact size.
		void Push(T value)
		{
			Reallocate(size + 1, size);
			data[size - 1] = std::move(value);
		}

		///@{
		/// Appends copies of `count` elements (of `values`, of a list), in one
		/// reallocation. `values` may point into this array: they are copied
		/// before the old storage is released.
		void Push(const T* const values, const N count)
		{
			T* result = new T[size + count];
			for (N i = 0; i < count; ++i)
				result[size + i] = values[i];
			for (N i = 0; i < size; ++i)
				result[i] = std::move(data[i]);
			delete[] data;
			data = result;
			size += count;
		}

		void Push(const Array& values)
		{
			Push(values.data, values.size);
		}

		void Push(std::initializer_list<T> values)
		{
			N old = size;
			Reallocate(size + (N)values.size(), size);
			for (const T& item : values)
				data[old++] = item;
		}
		///@}

		/// Removes and returns the last element; a default `T` when empty.
		T Pop()
		{
			if (!size)
				return T();
			T value = std::move(data[size - 1]);
			Reallocate(size - 1, size - 1);
			return value;
		}

		/// Removes the last `count` elements (all of them when `count` exceeds the size)
		/// and returns the first of those removed.
		T Pop(N count)
		{
			if (!size || !count)
				return T();
			if (count > size)
				count = size;
			T value = std::move(data[size - count]);
			Reallocate(size - count, size - count);
			return value;
		}

		/// Releases the storage: the array is null again.
		void Clear()
		{
			if (!data)
				return;
			delete[] data;
			data = nullptr;
			size = 0;
		}

		/// Keeps the first min(size, newSize) elements; added ones are
		/// default-initialised. Resizing a non-empty array to 0 leaves a
		/// zero-length allocation, not the null array.
		void Resize(N newSize)
		{
			if (newSize == size)
				return;
			Reallocate(newSize, newSize < size ? newSize : size);
		}
	};
}
