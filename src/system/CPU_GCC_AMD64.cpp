// The CPUID and RDTSCP readers: the only machine-level code behind CPU.

#include "nqs/system/CPU.h"

#include <cpuid.h>

namespace nqs
{
	namespace
	{
		struct Regs
		{
			unsigned int eax, ebx, ecx, edx;
		};

		Regs CpuId(unsigned int leaf, unsigned int subLeaf = 0)
		{
			Regs r{};
			__cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
			return r;
		}

		// Writes exactly four bytes, lowest first, with no terminator: 0x64636261 becomes "abcd".
		void Store(Char_8* out, unsigned int value)
		{
			for (int i = 0; i < 4; ++i)
				out[i] = (Char_8)((value >> (8 * i)) & 0xFF);
		}
	}

	// Fills 12 bytes and adds no terminator, so a caller wanting a C string needs a zeroed buffer
	// of 13. The register order EBX, EDX, ECX is what makes the text readable.
	void CPU::GetManufacturer(Char_8* out)
	{
		Regs r = CpuId(0);
		Store(out, r.ebx);
		Store(out + 4, r.edx);
		Store(out + 8, r.ecx);
	}

	// Three leaves of 16 bytes each fill offsets 0 to 47; a terminator needs a 49th byte from the
	// caller.
	void CPU::GetBrand(Char_8* out)
	{
		for (unsigned int i = 0; i < 3; ++i)
		{
			Regs r = CpuId(0x80000002u + i);
			Store(out + i * 16, r.eax);
			Store(out + i * 16 + 4, r.ebx);
			Store(out + i * 16 + 8, r.ecx);
			Store(out + i * 16 + 12, r.edx);
		}
	}

	UInt_8 CPU::GetCacheLineSize() { return (UInt_8)(CpuId(0x80000006u).ecx & 0xFF); }
	UInt_32 CPU::GetInfoBits() { return CpuId(1).eax; }
	UInt_32 CPU::GetFeatureBits_1() { return CpuId(1).edx; }
	UInt_32 CPU::GetFeatureBits_2() { return CpuId(1).ecx; }
	UInt_32 CPU::GetExtFeatureBits_1() { return CpuId(7, 0).ebx; }
	UInt_32 CPU::GetExtFeatureBits_2() { return CpuId(7, 0).ecx; }
	UInt_32 CPU::GetExtFeatureBits_3() { return CpuId(7, 0).edx; }

	void CPU::RDTSCP(TSC* tsc)
	{
		unsigned int low, high, aux;
		// Volatile keeps the compiler from merging two reads into one, which would make a measured
		// interval zero.
		__asm__ __volatile__("rdtscp" : "=a"(low), "=d"(high), "=c"(aux));
		tsc->coreId = aux;
		tsc->highCount = high;
		tsc->lowCount = low;
	}
}
