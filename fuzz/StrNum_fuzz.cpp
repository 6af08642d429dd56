// Reads arbitrary text as numbers in every width: the integer and the three
// floating-point readers and IsNum must never fault, and on text that IsNum
// accepts with a single point the double reader must agree with strtod. The
// first bytes also become a double written back as text, which must read
// back within the last decimal written.

#include "nqs/Str.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	template<typename T>
	void ReadAll(const Str<T>& text)
	{
		(void)text.template ToDecimal<UInt_8>();
		(void)text.template ToDecimal<UInt_16>();
		(void)text.template ToDecimal<SInt_32>();
		(void)text.template ToDecimal<UInt_64>();
		(void)text.template ToDecimal<SInt_64>();
		(void)text.ToFloat();
		(void)text.ToDouble();
		(void)text.ToLDouble();
		(void)text.IsNum();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	std::vector<Char_8> exact(bytes, bytes + size);
	Str_8 text((UInt_64)size);
	std::memcpy((Char_8*)text, bytes, size);
	ReadAll(text);

	std::size_t count = size / 4;
	Str_32 wide32((UInt_64)count);
	std::memcpy((Char_32*)wide32, bytes, count * 4);
	ReadAll(wide32);
	Str_16 wide16((UInt_64)count);
	std::memcpy((Char_16*)wide16, bytes, count * 4);
	ReadAll(wide16);

	// Plain decimal text: "-"? digits "." digits, with at least one digit.
	std::string s(exact.begin(), exact.end());
	std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
	std::size_t points = 0, digits = 0;
	for (std::size_t i = start; i < s.size(); ++i)
		s[i] == '.' ? ++points : s[i] >= '0' && s[i] <= '9' ? ++digits : points += 2;
	if (size && text.IsNum() && points <= 1 && digits && digits < 400)
	{
		double ours = text.ToDouble();
		double theirs = std::strtod(s.c_str(), nullptr);
		Check(!std::isnan(ours));
		if (std::isfinite(theirs) && std::isfinite(ours))
			// Fraction digits past the double's range are dropped, hence the absolute term.
			Check(std::fabs(ours - theirs) <= std::fabs(theirs) * 1e-12 + 1e-300);
	}

	if (size >= 9)
	{
		double num;
		std::memcpy(&num, bytes, sizeof(num));
		UInt_8 decimals = bytes[8] % 20;
		Str_8 written = Str_8::FromNum(num, decimals);
		Check(written.Size() > 0);
		if (std::isfinite(num))
		{
			Check(written.IsNum());
			double back = written.ToDouble();
			if (std::fabs(num) < 1e15)
			{
				// Truncation loses less than one unit of the last decimal; reading back adds rounding.
				double unit = std::pow(10.0, -(double)(decimals < 15 ? decimals : 15));
				Check(std::fabs(back - num) <= unit + std::fabs(num) * 1e-15 + 1e-15);
			}
		}
		else
			Check(written == "nan" || written == "inf" || written == "-inf");
	}
	return 0;
}
