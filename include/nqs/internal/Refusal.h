#pragma once

#include "nqs/Raise.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

#include <utility>

namespace nqs::internal
{
	/// Why a codec's helper would not go on: the code and message of the error
	/// record its entry point raises, once, with `NQS_RAISE_REFUSAL`, so that
	/// the record names the entry point and not the helper that found the fault.
	///
	/// Three states: accepted (the default; false in a condition), refused with
	/// a record, and refused without one, for a failure that was raised
	/// already (a file that did not open) or that the format reports by its
	/// result alone.
	class Refusal
	{
	private:
		UInt_64 code;
		Str_8 msg;
		bool refused;

	public:
		/// Accepted: nothing to raise.
		Refusal()
			: code(0), refused(false)
		{
		}

		/// Refused with the record `code` and `msg`.
		Refusal(UInt_64 code, Str_8 msg)
			: code(code), msg(std::move(msg)), refused(true)
		{
		}

		/// Refused, with nothing left to raise.
		static Refusal Unrecorded()
		{
			Refusal refusal;
			refusal.refused = true;
			return refusal;
		}

		/// True when refused, with or without a record.
		explicit operator bool() const
		{
			return refused;
		}

		/// True when there is a record for the entry point to raise.
		bool HasRecord() const
		{
			return refused && msg.Size();
		}

		UInt_64 GetCode() const
		{
			return code;
		}

		const Str_8& GetMsg() const
		{
			return msg;
		}
	};
}

/// Raises the error record of `refusal`, a `nqs::internal::Refusal` variable,
/// when it has one, through `NQS_RAISE` where the macro stands (so the record
/// names the function it stands in); then gives true when `refusal` is an
/// acceptance. An entry point ends with `return NQS_RAISE_REFUSAL(refused);`.
#define NQS_RAISE_REFUSAL(refusal)                                                                             \
	((refusal).HasRecord() ? (NQS_RAISE(::nqs::ERR, (refusal).GetCode(), (refusal).GetMsg()), false) : !(refusal))
