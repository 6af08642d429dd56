#pragma once

#include "nqs/Endianness.h"
#include "nqs/Types.h"
#include "nqs/system/Architecture.h"
#include "nqs/system/TSC.h"

#include <atomic>
#include <bit>

namespace nqs
{
	/// The processor the program runs on: the build target's architecture,
	/// pointer size and byte order, and identification and feature flags read
	/// with CPUID. Nothing is cached: every query runs the instruction again, so
	/// all of them are safe from any thread. The one exception is the timestamp
	/// counter's frequency, measured once per process (and per processor model
	/// and directory, through the file "TSC_Frequencies.json").
	class CPU
	{
	private:
		// Ticks per second; 0 until first retrieved.
		static std::atomic<UInt_64> TSC_Freq;

		// The frequency stored for this processor, or measured and stored.
		static UInt_64 RetrieveTSC_Freq();

		// Counts ticks over ten seconds of the monotonic clock.
		static UInt_64 CalculateTSC_Freq();

	public:
		/// Facts of the build target, known at compile time.
		static constexpr Architecture GetArchitecture() { return X64; }
		static constexpr UInt_8 PointerSize() { return (UInt_8)sizeof(void*); }
		static constexpr Endianness GetEndianness() { return std::endian::native == std::endian::little ? LE : BE; }

		/// Writes the 12 bytes of the vendor id (EBX, EDX, ECX of leaf 0) and no
		/// terminator; the caller supplies 13 bytes and the zero.
		static void GetManufacturer(Char_8* out);

		/// Writes the 48 bytes of the brand string (leaves 0x80000002 to 4) and no
		/// terminator; the caller supplies 49 bytes and the zero.
		static void GetBrand(Char_8* out);

		static UInt_8 GetCacheLineSize();

		/// The processor signature, leaf 1 EAX, and its fields.
		static UInt_32 GetInfoBits();
		static UInt_8 GetSteppingId();
		static UInt_8 GetModelId();
		static UInt_8 GetFamilyId();
		static UInt_8 GetProcessorTypeId();
		static UInt_8 GetExtModelId();
		static UInt_8 GetExtFamilyId();

		/// The same fields of a given signature, for callers that hold one already.
		static UInt_8 SteppingIdOf(UInt_32 infoBits);
		static UInt_8 ModelIdOf(UInt_32 infoBits);
		static UInt_8 FamilyIdOf(UInt_32 infoBits);
		static UInt_8 ProcessorTypeIdOf(UInt_32 infoBits);
		static UInt_8 ExtModelIdOf(UInt_32 infoBits);
		static UInt_8 ExtFamilyIdOf(UInt_32 infoBits);

		/// Leaf 1 EDX and ECX.
		static UInt_32 GetFeatureBits_1();
		static UInt_32 GetFeatureBits_2();

		/// Leaf 7 sub-leaf 0 EBX, ECX and EDX.
		static UInt_32 GetExtFeatureBits_1();
		static UInt_32 GetExtFeatureBits_2();
		static UInt_32 GetExtFeatureBits_3();

		static bool HasFPU();
		static bool HasVME();
		static bool HasDE();
		static bool HasPSE();
		static bool HasTSC();
		static bool HasMSR();
		static bool HasPAE();
		static bool HasMCE();
		static bool HasCX8();
		static bool HasAPIC();
		static bool HasSEP();
		static bool HasMTRR();
		static bool HasPGE();
		static bool HasMCA();
		static bool HasCMOV();
		static bool HasPAT();
		static bool HasPSE_36();
		static bool HasPSN();
		static bool HasCLFSH();
		static bool HasDS();
		static bool HasACPI();
		static bool HasMMX();
		static bool HasFXSR();
		static bool HasSSE();
		static bool HasSSE2();
		static bool HasSS();
		static bool HasHTT();
		static bool HasTM();
		static bool HasIA64();
		static bool HasPBE();

		static bool HasSSE3();
		static bool HasPCLMULQDQ();
		static bool HasDTES64();
		static bool HasMONITOR();
		static bool HasDS_CPL();
		static bool HasVMX();
		static bool HasSMX();
		static bool HasEST();
		static bool HasTM2();
		static bool HasSSSE3();
		static bool HasCNXT_ID();
		static bool HasSDBG();
		static bool HasFMA();
		static bool HasCX16();
		static bool HasXTPR();
		static bool HasPDCM();
		static bool HasPCID();
		static bool HasDCA();
		static bool HasSSE4_1();
		static bool HasSSE4_2();
		static bool HasX2APIC();
		static bool HasMOVBE();
		static bool HasPOPCNT();
		static bool HasTSC_DEADLINE();
		static bool HasAES();
		static bool HasXSAVE();
		static bool HasOSXSAVE();
		static bool HasAVX();
		static bool HasF16C();
		static bool HasRDRND();
		static bool HasHYPERVISOR();

		/// Reads the counter, and the processor that answered, with RDTSCP.
		static void RDTSCP(TSC* tsc);

		/// The 64-bit count of one RDTSCP reading.
		static UInt_64 GetTSC();

		/// The counter's ticks per second. The first call in a process reads it
		/// from "TSC_Frequencies.json" in the current directory, or, for a
		/// processor model the file does not hold, measures it for ten seconds
		/// and records it there; concurrent first callers wait for that one
		/// measurement. A stored frequency has the precision of a float.
		static UInt_64 GetTSC_Freq();

		static bool HasAVX2();
		static bool HasRDSEED();
		static bool HasADX();
	};
}
