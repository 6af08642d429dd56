#pragma once

#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"

namespace nqs
{
	/// A JSON number, held as a single-precision float: every constructor
	/// rounds its argument to the nearest float (16777217 becomes 16777216).
	class JsonNum : public JsonBase
	{
	private:
		float value;

	public:
		/// 0, or `value` rounded to the nearest float. Implicit, so any number
		/// serves wherever a `JsonNum` is asked for.
		///@{
		JsonNum();
		JsonNum(SInt_64 value);
		JsonNum(UInt_64 value);
		JsonNum(SInt_32 value);
		JsonNum(UInt_32 value);
		JsonNum(SInt_16 value);
		JsonNum(UInt_16 value);
		JsonNum(SInt_8 value);
		JsonNum(UInt_8 value);
		JsonNum(double value);
		JsonNum(float value)
			: JsonBase(NUM), value(value)
		{
		}
		///@}

		/// Copies the number.
		///@{
		JsonNum(const JsonNum& num);
		JsonNum& operator=(const JsonNum& num) = default;
		///@}

		~JsonNum() override;

		/// The stored float.
		operator float() const;

		/// The number with at most 5 decimals, truncated: 1 for 1.0, 2.50000 for 2.5.
		/// NaN and the infinities are written nan, inf and -inf, which are not JSON.
		/// In `JsonSyntax::STANDARD` it is the shortest text that reads back to
		/// the same float, and NaN and the infinities are null.
		Str_8 ToStr(UInt_64 level, bool compact) const override;
		using JsonBase::ToStr;
	};
}
