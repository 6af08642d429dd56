#pragma once

// Sample values of the five processed types as C++ values, and the rule that
// maps one type's full scale onto another's. Samples live in byte buffers, so
// they are loaded and stored through memcpy: the compiler makes each a plain
// move, and no buffer is read through a pointer of another type.

#include "nqs/DataType.h"
#include "nqs/Types.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace nqs::internal
{
	/// The C++ type and full-scale values of a processed sample type. `SINT_32`
	/// and `SINT_64` have a single-precision scale of their own: the float
	/// nearest to their largest value, a power of two.
	template<DataType D>
	struct Sample;

	template<>
	struct Sample<SINT_8>
	{
		using T = SInt_8;
		static constexpr double SCALE = 127.0;
		static constexpr float SCALE_F = 127.0f;
	};

	template<>
	struct Sample<SINT_16>
	{
		using T = SInt_16;
		static constexpr double SCALE = 32767.0;
		static constexpr float SCALE_F = 32767.0f;
	};

	template<>
	struct Sample<SINT_32>
	{
		using T = SInt_32;
		static constexpr double SCALE = 2147483647.0;
		static constexpr float SCALE_F = 2147483648.0f;
	};

	template<>
	struct Sample<SINT_64>
	{
		using T = SInt_64;
		// The double nearest to 2^63 - 1 is 2^63 itself.
		static constexpr double SCALE = 9223372036854775808.0;
		static constexpr float SCALE_F = 9223372036854775808.0f;
	};

	template<>
	struct Sample<FLOAT>
	{
		using T = float;
		static constexpr double SCALE = 1.0;
		static constexpr float SCALE_F = 1.0f;
	};

	template<typename T>
	inline T Load(const Byte* at)
	{
		T value;
		std::memcpy(&value, at, sizeof(T));
		return value;
	}

	template<typename T>
	inline void Store(Byte* at, T value)
	{
		std::memcpy(at, &value, sizeof(T));
	}

	/// `v` truncated toward zero into `T`, clamped to its range; NaN gives 0.
	template<typename T>
	inline T ClampToInt(double v)
	{
		constexpr double lo = (double)std::numeric_limits<T>::min();
		if constexpr (sizeof(T) < 8)
		{
			// Exact bounds: the clamp and the truncation need no branch, so loops
			// vectorise. NaN clamps to the top first and is replaced after the
			// conversion, which keeps the vector code short.
			constexpr double hi = (double)std::numeric_limits<T>::max();
			double c = v < hi ? v : hi;
			c = c > lo ? c : lo;
			T r = (T)c;
			return v == v ? r : (T)0;
		}
		else
		{
			// The largest value, 2^63 - 1, has no double: everything from 2^63 on maps to it.
			if (v != v)
				return 0;
			if (v >= 9223372036854775808.0)
				return std::numeric_limits<T>::max();
			if (v <= lo)
				return std::numeric_limits<T>::min();
			return (T)v;
		}
	}

	/// One sample of type `From` as type `To`, in double precision: integers
	/// are divided by their full scale, then multiplied by the target's.
	template<DataType From, DataType To>
	inline typename Sample<To>::T Convert(typename Sample<From>::T x)
	{
		if constexpr (From == To)
			return x;
		else if constexpr (To == FLOAT && sizeof(typename Sample<From>::T) <= 2)
		{
			// Multiplying by the reciprocal gives the float of the division for
			// every 8- and 16-bit value (a test checks them all), at a fraction of its cost.
			return (float)((double)x * (1.0 / Sample<From>::SCALE));
		}
		else if constexpr (To == FLOAT)
			return (float)((double)x / Sample<From>::SCALE);
		else if constexpr (From == FLOAT)
			return ClampToInt<typename Sample<To>::T>((double)x * Sample<To>::SCALE);
		else
			return ClampToInt<typename Sample<To>::T>((double)x / Sample<From>::SCALE * Sample<To>::SCALE);
	}

	/// One sample as float in single precision, the readers' own rule.
	template<DataType From>
	inline float ConvertToFloat(typename Sample<From>::T x)
	{
		if constexpr (From == FLOAT)
			return x;
		else
			return (float)x / Sample<From>::SCALE_F;
	}

	/// Calls `f.template operator()<D>()` with the processed type `type`; false
	/// for any other type.
	template<typename F>
	inline bool WithSampleType(DataType type, F&& f)
	{
		switch (type)
		{
			case SINT_8:
				f.template operator()<SINT_8>();
				return true;
			case SINT_16:
				f.template operator()<SINT_16>();
				return true;
			case SINT_32:
				f.template operator()<SINT_32>();
				return true;
			case SINT_64:
				f.template operator()<SINT_64>();
				return true;
			case FLOAT:
				f.template operator()<FLOAT>();
				return true;
			default:
				return false;
		}
	}

	/// True for the five types that conversions process.
	inline bool IsProcessed(DataType type)
	{
		return WithSampleType(type, []<DataType>() {});
	}
}
