#pragma once

#include "nqs/Array.h"
#include "nqs/Endianness.h"
#include "nqs/Mat4.h"
#include "nqs/Quat.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Util.h"
#include "nqs/Vec2.h"
#include "nqs/Vec3.h"
#include "nqs/Vec4.h"
#include "nqs/Version.h"
#include "nqs/system/CPU.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace nqs
{
	/// An owned byte buffer with a byte order and one read/write cursor.
	///
	/// Every typed write and read starts at the cursor and advances it. A value
	/// of W bytes is stored as its memory bytes when the serializer's order is
	/// the processor's, and reversed as a whole otherwise (records too, not field
	/// by field). Writes grow the buffer to exactly what they need; there is no
	/// spare capacity, so callers that know the final size presize it. Strings
	/// carry no length prefix.
	///
	/// Reads never touch memory outside the buffer: bytes past `size` read as
	/// zero and the cursor stops at `size`. Decoders of outside data check
	/// `Remaining()` before they read, since a short read is not reported.
	template<typename N = UInt_64>
	class Serializer
	{
	private:
		Endianness endianness;
		Byte* data;
		N size;
		N offset;

		static constexpr N MAX = std::numeric_limits<N>::max();

		// True when `bytes` fit between the cursor and the end.
		bool Fits(N bytes) const
		{
			return offset <= size && size - offset >= bytes;
		}

		// Makes room for `bytes` at the cursor. False when the end would not fit in N.
		// Bytes between the old end and the cursor are zeroed: they become part of
		// the buffer without being written, and must not carry stale heap contents
		// into a file or a packet.
		bool Grow(N bytes)
		{
			if (Fits(bytes))
				return true;
			if (bytes > MAX - offset)
				return false;
			N newSize = offset + bytes;
			Byte* result = new Byte[newSize];
			Util::Copy(result, data, size);
			if (offset > size)
				Util::Zero(result + size, offset - size);
			delete[] data;
			data = result;
			size = newSize;
			return true;
		}

		// Copies `W` bytes from `in` to `out`, in reverse order when the
		// serializer's order is not the processor's. The width is a constant so
		// that a typed value becomes one load or store (and one byte swap).
		template<UInt_64 W>
		void Order(Byte* out, const Byte* in) const
		{
			if (endianness == CPU::GetEndianness())
			{
				std::memcpy(out, in, W);
				return;
			}
			if constexpr (W == 2 || W == 4 || W == 8)
			{
				using U = std::conditional_t<W == 2, UInt_16, std::conditional_t<W == 4, UInt_32, UInt_64>>;
				U unit;
				std::memcpy(&unit, in, W);
				if constexpr (W == 2)
					unit = __builtin_bswap16(unit);
				else if constexpr (W == 4)
					unit = __builtin_bswap32(unit);
				else
					unit = __builtin_bswap64(unit);
				std::memcpy(out, &unit, W);
			}
			else
			{
				for (UInt_64 i = 0; i < W; ++i)
					out[i] = in[W - 1 - i];
			}
		}

		// Takes `W` bytes at the cursor into `value` when fewer remain: the missing
		// bytes read as zero and the cursor stops at the end.
		template<UInt_64 W>
		void TakeShort(Byte* value)
		{
			Byte bytes[W] = {};
			N got = Remaining();
			// Only called when fewer than W bytes remain; the bound is stated so
			// that the copy's size is visibly at most W.
			got = got < (N)W ? got : (N)W;
			if (got)
				std::memcpy(bytes, data + offset, got);
			Order<W>(value, bytes);
			offset += got;
		}

		// Reads `count` values into `out` exactly as `count` calls of `Read<T>`
		// would: the values that fit are taken in one pass (one copy when no
		// reordering is needed), the rest as `Read` takes a short tail.
		template<typename T>
		void ReadElements(T* out, N count)
		{
			static_assert(std::is_trivially_copyable_v<T>, "only plain values and records are serialised");
			N avail = Remaining() / (N)sizeof(T);
			N whole = count < avail ? count : avail;
			if (whole)
			{
				if (sizeof(T) == 1 || endianness == CPU::GetEndianness())
					std::memcpy(static_cast<void*>(out), data + offset, whole * sizeof(T));
				else
					for (N i = 0; i < whole; ++i)
						Order<sizeof(T)>(reinterpret_cast<Byte*>(out + i), data + offset + i * (N)sizeof(T));
				offset += whole * (N)sizeof(T);
			}
			if (whole == count)
				return;
			// At most one value is cut short by the end; every one after it is zero.
			out[whole] = Read<T>();
			if (count - whole > 1)
				std::memset(static_cast<void*>(out + whole + 1), 0, (count - whole - 1) * sizeof(T));
		}

	public:
		Serializer()
			: endianness(BE), data(nullptr), size(0), offset(0)
		{
		}

		explicit Serializer(Endianness endianness)
			: endianness(endianness), data(nullptr), size(0), offset(0)
		{
		}

		/// A buffer of `size` uninitialised bytes for the caller to overwrite,
		/// cursor at 0. It is not cleared: file reads fill multi-gigabyte buffers
		/// through it, and clearing first costs a fifth of their speed.
		Serializer(Endianness endianness, N size)
			: endianness(endianness), data(new Byte[size]), size(size), offset(0)
		{
		}

		/// An owned copy of `size` bytes, cursor at `offset`.
		Serializer(Endianness endianness, const Byte* data, N size, N offset)
			: endianness(endianness), data(new Byte[size]), size(size), offset(offset)
		{
			Util::Copy(this->data, data, size);
		}

		Serializer(const Serializer& ser)
			: endianness(ser.endianness), data(ser.data ? new Byte[ser.size] : nullptr), size(ser.size), offset(ser.offset)
		{
			Util::Copy(data, ser.data, size);
		}

		/// The source keeps its order and is left with no buffer, size 0 and cursor 0.
		Serializer(Serializer&& ser) noexcept
			: endianness(ser.endianness), data(ser.data), size(ser.size), offset(ser.offset)
		{
			ser.data = nullptr;
			ser.size = 0;
			ser.offset = 0;
		}

		~Serializer()
		{
			delete[] data;
		}

		Serializer& operator=(const Serializer& ser)
		{
			if (this == &ser)
				return *this;
			Byte* result = ser.data ? new Byte[ser.size] : nullptr;
			Util::Copy(result, ser.data, ser.size);
			delete[] data;
			endianness = ser.endianness;
			data = result;
			size = ser.size;
			offset = ser.offset;
			return *this;
		}

		Serializer& operator=(Serializer&& ser) noexcept
		{
			if (this == &ser)
				return *this;
			delete[] data;
			endianness = ser.endianness;
			data = ser.data;
			size = ser.size;
			offset = ser.offset;
			ser.data = nullptr;
			ser.size = 0;
			ser.offset = 0;
			return *this;
		}

		operator Byte*() { return data; }
		operator const Byte*() const { return data; }

		N Size() const { return size; }

		/// Bytes between the cursor and the end; 0 when the cursor is at or past the end.
		N Remaining() const { return offset < size ? size - offset : 0; }

		/// Keeps the first min(size, newSize) bytes and zeroes any new tail, for
		/// the reason given at `Grow`; the cursor is not touched.
		void Resize(N newSize)
		{
			Byte* result = new Byte[newSize];
			Util::Copy(result, data, newSize < size ? newSize : size);
			if (newSize > size)
				Util::Zero(result + size, newSize - size);
			delete[] data;
			data = result;
			size = newSize;
		}

		void SetEndianness(Endianness newEndianness) { endianness = newEndianness; }
		Endianness GetEndianness() const { return endianness; }

		/// Any value is accepted; a write beyond the end grows the buffer to reach it.
		void SetOffset(N newOffset) { offset = newOffset; }
		N GetOffset() const { return offset; }

		/// `value` is taken by value, so it may be read from this serializer's own
		/// bytes even when the write replaces the buffer.
		template<typename T>
		void Write(T value)
		{
			static_assert(std::is_trivially_copyable_v<T>, "only plain values and records are serialised");
			if (!Fits((N)sizeof(T)) && !Grow((N)sizeof(T)))
				return;
			Order<sizeof(T)>(data + offset, reinterpret_cast<const Byte*>(&value));
			offset += (N)sizeof(T);
		}

		template<typename T>
		T Read()
		{
			static_assert(std::is_trivially_copyable_v<T>, "only plain values and records are serialised");
			T value;
			if (Fits((N)sizeof(T)))
			{
				Order<sizeof(T)>(reinterpret_cast<Byte*>(&value), data + offset);
				offset += (N)sizeof(T);
			}
			else
				TakeShort<sizeof(T)>(reinterpret_cast<Byte*>(&value));
			return value;
		}

		/// With `size` 0: the text up to its first zero character, then one zero.
		/// Otherwise exactly `size` characters and no terminator.
		template<typename T>
		void WriteStr(const T* str, N size)
		{
			N length = size;
			if (!length && str)
				while (str[length])
					++length;
			WriteChars(str, length);
			if (!size)
				Write<T>((T)0);
		}

		/// The string's characters, then one zero character.
		template<typename T, typename SN>
		void WriteStr(const Str<T, SN>& str)
		{
			WriteChars((const T*)str, (N)str.Size());
			Write<T>((T)0);
		}

		/// With `size` 0: the characters up to the first zero or the end, stepping
		/// past the zero. Otherwise `size` characters, or as many as remain.
		template<typename T = Char_8, typename SN = N>
		Str<T, SN> ReadStr(SN size = 0)
		{
			N avail = Remaining() / (N)sizeof(T);
			if (size)
			{
				N count = (N)size < avail ? (N)size : avail;
				Str<T, SN> result((SN)count);
				ReadElements((T*)result, count);
				return result;
			}
			N length = 0;
			while (length < avail && CharAt<T>(length) != 0)
				++length;
			Str<T, SN> result((SN)length);
			ReadElements((T*)result, length);
			if (length < avail)
				offset += (N)sizeof(T);
			return result;
		}

		/// Major, minor and patch, each a `UInt_32`: 12 bytes.
		void WriteVersion(const Version& version)
		{
			if (!Grow(12))
				return;
			Order<4>(data + offset, reinterpret_cast<const Byte*>(&version.major));
			Order<4>(data + offset + 4, reinterpret_cast<const Byte*>(&version.minor));
			Order<4>(data + offset + 8, reinterpret_cast<const Byte*>(&version.patch));
			offset += 12;
		}

		Version ReadVersion()
		{
			UInt_32 major = Read<UInt_32>();
			UInt_32 minor = Read<UInt_32>();
			UInt_32 patch = Read<UInt_32>();
			return Version(major, minor, patch);
		}

		/// x and y, each by the byte order rule; the buffer grows once for both.
		template<typename T>
		void WriteVec2(const Vec2<T>& vec)
		{
			const T components[2] = {vec.x, vec.y};
			WriteComponents<T, 2>(components);
		}

		/// x, y and z, each by the byte order rule; the buffer grows once for all three.
		template<typename T>
		void WriteVec3(const Vec3<T>& vec)
		{
			const T components[3] = {vec.x, vec.y, vec.z};
			WriteComponents<T, 3>(components);
		}

		/// Components are read in the order they are stored: x, y (, z, w).
		template<typename T>
		Vec2<T> ReadVec2()
		{
			T x = Read<T>();
			T y = Read<T>();
			return Vec2<T>(x, y);
		}

		template<typename T>
		Vec3<T> ReadVec3()
		{
			T x = Read<T>();
			T y = Read<T>();
			T z = Read<T>();
			return Vec3<T>(x, y, z);
		}

		template<typename T>
		Vec4<T> ReadVec4()
		{
			T x = Read<T>();
			T y = Read<T>();
			T z = Read<T>();
			T w = Read<T>();
			return Vec4<T>(x, y, z, w);
		}

		/// The scalar part first: w, x, y, z.
		template<typename T>
		Quat<T> ReadQuat()
		{
			T w = Read<T>();
			T x = Read<T>();
			T y = Read<T>();
			T z = Read<T>();
			return Quat<T>(w, x, y, z);
		}

		/// 16 elements in storage order: the matrix column by column.
		template<typename T>
		Mat4<T> ReadMat4()
		{
			Mat4<T> result;
			for (UInt_8 i = 0; i < 16; ++i)
				result.data[i] = Read<T>();
			return result;
		}

		/// `size` elements; with `size` 0 the count is read first, as an `N`. A
		/// count larger than the bytes that remain could hold is not believed: the
		/// result is empty and the cursor moves to the end.
		template<typename T, typename SN = N>
		Array<T, SN> ReadArray(SN size = 0)
		{
			// Compared in 64 bits, before narrowing to the array's count type, so
			// that a stored count too large for `SN` is refused rather than wrapped.
			UInt_64 count = size ? (UInt_64)size : (UInt_64)Read<N>();
			if (count > (UInt_64)(Remaining() / (N)sizeof(T)))
			{
				offset = offset > this->size ? offset : this->size;
				return Array<T, SN>();
			}
			Array<T, SN> result((SN)count);
			ReadElements((T*)result, (N)count);
			return result;
		}

		/// Two steps: with `*size` 0 only the count is read into it, for the caller
		/// to allocate; otherwise `*size` elements are read into `values`.
		template<typename T, typename SN = N>
		void ReadArray(T* values, SN* size)
		{
			if (!*size)
			{
				*size = (SN)Read<N>();
				return;
			}
			// The count is read once into a local: `values` may alias `*size`, and
			// a count re-read after every element could change under the loop.
			const SN count = *size;
			ReadElements(values, (N)count);
		}

		/// Appends all of `ser`'s bytes, whatever its cursor; nothing when the byte orders differ.
		void WriteSer(const Serializer& ser)
		{
			if (ser.endianness != endianness || !ser.size)
				return;
			if (&ser == this)
			{
				Serializer copy(ser);
				WriteSer(copy);
				return;
			}
			if (!Grow(ser.size))
				return;
			Util::Copy(data + offset, ser.data, ser.size);
			offset += ser.size;
		}

		/// Equal bytes and cursor; the byte order does not count.
		bool operator==(const Serializer& ser) const
		{
			return size == ser.size && offset == ser.offset && Util::Compare(data, ser.data, size);
		}

		bool operator!=(const Serializer& ser) const
		{
			return !(*this == ser);
		}

	private:
		template<typename T>
		void WriteChars(const T* str, N count)
		{
			if (!count || count > MAX / (N)sizeof(T))
				return;
			// Text taken from this serializer's own bytes moves with them when the
			// buffer is replaced: Grow keeps every old byte at its old position.
			auto old = reinterpret_cast<std::uintptr_t>(data);
			auto at = reinterpret_cast<std::uintptr_t>(str);
			bool inside = data && at >= old && at - old < size;
			if (!Grow(count * (N)sizeof(T)))
				return;
			if (inside)
				str = reinterpret_cast<const T*>(data + (at - old));
			for (N i = 0; i < count; ++i)
				Order<sizeof(T)>(data + offset + i * (N)sizeof(T), reinterpret_cast<const Byte*>(&str[i]));
			offset += count * (N)sizeof(T);
		}

		// Writes `COUNT` values of `T` after one growth for all of them.
		template<typename T, UInt_64 COUNT>
		void WriteComponents(const T* components)
		{
			if (!Grow((N)(COUNT * sizeof(T))))
				return;
			for (UInt_64 i = 0; i < COUNT; ++i)
				Order<sizeof(T)>(data + offset + i * sizeof(T), reinterpret_cast<const Byte*>(&components[i]));
			offset += (N)(COUNT * sizeof(T));
		}

		// The character `index` places after the cursor, which the caller knows to be inside the buffer.
		template<typename T>
		T CharAt(N index) const
		{
			T value;
			Order<sizeof(T)>(reinterpret_cast<Byte*>(&value), data + offset + index * (N)sizeof(T));
			return value;
		}
	};
}
