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

		/// Implicit, so a `bool` serves wherever a `JsonBool` is asked for.
		JsonBool(bool value)
			: JsonBase(BOOL), value(value)
		{
		}

		/// Copies the value.
		///@{
		JsonBool(const JsonBool& value);
		JsonBool& operator=(const JsonBool& value) = default;
		///@}

		~JsonBool() override;

		/// The stored value.
		operator bool() const;

		/// The stored value itself, for changing it in place.
		operator bool&();

		Str_8 ToStr(UInt_64 level, bool compact) const override;
		using JsonBase::ToStr;
	};
}
