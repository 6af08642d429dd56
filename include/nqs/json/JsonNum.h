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
		JsonNum(float value);
		JsonNum(const JsonNum& num);
		JsonNum& operator=(const JsonNum& num) = default;

		~JsonNum() override;

		operator float() const;

		/// The number with at most 5 decimals, truncated: 1 for 1.0, 2.50000 for 2.5.
		Str_8 ToStr(UInt_64 level, bool compact) const override;
	};
}
