/*
 * Answers questions about the processor by picking bits out of the words CPUID reports. The IdOf
 * functions are pure and split an info word that the caller supplies, while their Get counterparts
 * fetch the current processor's word first. Each Has test reads one of three feature words and
 * checks a single bit. Nothing is cached, so each call to a Get or Has function executes CPUID
 * again; code that asks often should keep the answer.
 */
#include "nqs/system/CPU.h"

namespace nqs
{
	namespace
	{
		// The bit number must be 0 to 31, since shifting a 32-bit word further is undefined. For
		// example, 0x06000000 shifted right by 25 gives 3, whose lowest bit is 1, so bit 25 is
		// set.
		bool Bit(UInt_32 word, unsigned int bit)
		{
			return (word >> bit) & 1u;
		}
	}


	// These six cut the word into separate fields. For 0x000906EA they give stepping 0xA, model
	// 0xE, family 6, type 0, extended model 9 and extended family 0.
	UInt_8 CPU::SteppingIdOf(UInt_32 infoBits) { return (UInt_8)(infoBits & 0xF); }
	UInt_8 CPU::ModelIdOf(UInt_32 infoBits) { return (UInt_8)((infoBits >> 4) & 0xF); }
	UInt_8 CPU::FamilyIdOf(UInt_32 infoBits) { return (UInt_8)((infoBits >> 8) & 0xF); }
	UInt_8 CPU::ProcessorTypeIdOf(UInt_32 infoBits) { return (UInt_8)((infoBits >> 12) & 0x3); }
	// The extended fields are returned raw and are not merged into the model or family. With the
	// word above, a caller wanting the full model has to combine 9 and 0xE into 0x9E itself.
	UInt_8 CPU::ExtModelIdOf(UInt_32 infoBits) { return (UInt_8)((infoBits >> 16) & 0xF); }
	UInt_8 CPU::ExtFamilyIdOf(UInt_32 infoBits) { return (UInt_8)((infoBits >> 20) & 0xFF); }

	UInt_8 CPU::GetSteppingId() { return SteppingIdOf(GetInfoBits()); }
	UInt_8 CPU::GetModelId() { return ModelIdOf(GetInfoBits()); }
	UInt_8 CPU::GetFamilyId() { return FamilyIdOf(GetInfoBits()); }
	UInt_8 CPU::GetProcessorTypeId() { return ProcessorTypeIdOf(GetInfoBits()); }
	UInt_8 CPU::GetExtModelId() { return ExtModelIdOf(GetInfoBits()); }
	UInt_8 CPU::GetExtFamilyId() { return ExtFamilyIdOf(GetInfoBits()); }

	// Bit positions in this group refer to EDX of leaf 1. They are fixed by the processor's
	// interface and are not consecutive: 10 and 20 are skipped, so a new test must not simply take
	// the next number.
	bool CPU::HasFPU() { return Bit(GetFeatureBits_1(), 0); }
	bool CPU::HasVME() { return Bit(GetFeatureBits_1(), 1); }
	bool CPU::HasDE() { return Bit(GetFeatureBits_1(), 2); }
	bool CPU::HasPSE() { return Bit(GetFeatureBits_1(), 3); }
	bool CPU::HasTSC() { return Bit(GetFeatureBits_1(), 4); }
	bool CPU::HasMSR() { return Bit(GetFeatureBits_1(), 5); }
	bool CPU::HasPAE() { return Bit(GetFeatureBits_1(), 6); }
	bool CPU::HasMCE() { return Bit(GetFeatureBits_1(), 7); }
	bool CPU::HasCX8() { return Bit(GetFeatureBits_1(), 8); }
	bool CPU::HasAPIC() { return Bit(GetFeatureBits_1(), 9); }
	bool CPU::HasSEP() { return Bit(GetFeatureBits_1(), 11); }
	bool CPU::HasMTRR() { return Bit(GetFeatureBits_1(), 12); }
	bool CPU::HasPGE() { return Bit(GetFeatureBits_1(), 13); }
	bool CPU::HasMCA() { return Bit(GetFeatureBits_1(), 14); }
	bool CPU::HasCMOV() { return Bit(GetFeatureBits_1(), 15); }
	bool CPU::HasPAT() { return Bit(GetFeatureBits_1(), 16); }
	bool CPU::HasPSE_36() { return Bit(GetFeatureBits_1(), 17); }
	bool CPU::HasPSN() { return Bit(GetFeatureBits_1(), 18); }
	bool CPU::HasCLFSH() { return Bit(GetFeatureBits_1(), 19); }
	bool CPU::HasDS() { return Bit(GetFeatureBits_1(), 21); }
	bool CPU::HasACPI() { return Bit(GetFeatureBits_1(), 22); }
	bool CPU::HasMMX() { return Bit(GetFeatureBits_1(), 23); }
	bool CPU::HasFXSR() { return Bit(GetFeatureBits_1(), 24); }
	bool CPU::HasSSE() { return Bit(GetFeatureBits_1(), 25); }
	bool CPU::HasSSE2() { return Bit(GetFeatureBits_1(), 26); }
	bool CPU::HasSS() { return Bit(GetFeatureBits_1(), 27); }
	bool CPU::HasHTT() { return Bit(GetFeatureBits_1(), 28); }
	bool CPU::HasTM() { return Bit(GetFeatureBits_1(), 29); }
	bool CPU::HasIA64() { return Bit(GetFeatureBits_1(), 30); }
	bool CPU::HasPBE() { return Bit(GetFeatureBits_1(), 31); }

	// This group reads ECX of leaf 1, so the same bit number means something else than above: bit
	// 0 is SSE3 here but FPU in the first word. Bit 16 is skipped.
	bool CPU::HasSSE3() { return Bit(GetFeatureBits_2(), 0); }
	bool CPU::HasPCLMULQDQ() { return Bit(GetFeatureBits_2(), 1); }
	bool CPU::HasDTES64() { return Bit(GetFeatureBits_2(), 2); }
	bool CPU::HasMONITOR() { return Bit(GetFeatureBits_2(), 3); }
	bool CPU::HasDS_CPL() { return Bit(GetFeatureBits_2(), 4); }
	bool CPU::HasVMX() { return Bit(GetFeatureBits_2(), 5); }
	bool CPU::HasSMX() { return Bit(GetFeatureBits_2(), 6); }
	bool CPU::HasEST() { return Bit(GetFeatureBits_2(), 7); }
	bool CPU::HasTM2() { return Bit(GetFeatureBits_2(), 8); }
	bool CPU::HasSSSE3() { return Bit(GetFeatureBits_2(), 9); }
	bool CPU::HasCNXT_ID() { return Bit(GetFeatureBits_2(), 10); }
	bool CPU::HasSDBG() { return Bit(GetFeatureBits_2(), 11); }
	bool CPU::HasFMA() { return Bit(GetFeatureBits_2(), 12); }
	bool CPU::HasCX16() { return Bit(GetFeatureBits_2(), 13); }
	bool CPU::HasXTPR() { return Bit(GetFeatureBits_2(), 14); }
	bool CPU::HasPDCM() { return Bit(GetFeatureBits_2(), 15); }
	bool CPU::HasPCID() { return Bit(GetFeatureBits_2(), 17); }
	bool CPU::HasDCA() { return Bit(GetFeatureBits_2(), 18); }
	bool CPU::HasSSE4_1() { return Bit(GetFeatureBits_2(), 19); }
	bool CPU::HasSSE4_2() { return Bit(GetFeatureBits_2(), 20); }
	bool CPU::HasX2APIC() { return Bit(GetFeatureBits_2(), 21); }
	bool CPU::HasMOVBE() { return Bit(GetFeatureBits_2(), 22); }
	bool CPU::HasPOPCNT() { return Bit(GetFeatureBits_2(), 23); }
	bool CPU::HasTSC_DEADLINE() { return Bit(GetFeatureBits_2(), 24); }
	bool CPU::HasAES() { return Bit(GetFeatureBits_2(), 25); }
	bool CPU::HasXSAVE() { return Bit(GetFeatureBits_2(), 26); }
	bool CPU::HasOSXSAVE() { return Bit(GetFeatureBits_2(), 27); }
	// Tells only what the processor can do. Running AVX code also requires the operating system to
	// save the wider registers, for which HasOSXSAVE is the first thing to check; the same goes
	// for AVX2.
	bool CPU::HasAVX() { return Bit(GetFeatureBits_2(), 28); }
	bool CPU::HasF16C() { return Bit(GetFeatureBits_2(), 29); }
	bool CPU::HasRDRND() { return Bit(GetFeatureBits_2(), 30); }
	// Physical processors leave this bit at zero; a hypervisor sets it for its guests.
	bool CPU::HasHYPERVISOR() { return Bit(GetFeatureBits_2(), 31); }

	// These three come from EBX of leaf 7, sub-leaf 0, not from leaf 1.
	bool CPU::HasAVX2() { return Bit(GetExtFeatureBits_1(), 5); }
	bool CPU::HasRDSEED() { return Bit(GetExtFeatureBits_1(), 18); }
	bool CPU::HasADX() { return Bit(GetExtFeatureBits_1(), 19); }

}
