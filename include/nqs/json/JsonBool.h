#pragma once

#include "nqs/json/JsonBase.h"

namespace nqs
{
	/// A JSON boolean.
	class JsonBool : public JsonBase
	{
	private:
		bool value;

	public:
		/// False.
		JsonBool();
		JsonBool(bool value);
		JsonBool(const JsonBool& value);
		JsonBool& operator=(const JsonBool& value) = default;

		~JsonBool() override;

		operator bool() const;

		/// The stored value itself, for changing it in place.
		operator bool&();

		Str_8 ToStr(UInt_64 level, bool compact) const override;
	};
}
