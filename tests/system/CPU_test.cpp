#include "nqs/system/CPU.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace nqs;

namespace
{
	// The value of the first "key : value" line of /proc/cpuinfo with this key,
	// as the kernel read it from the same instruction; empty when there is none.
	std::string CpuInfo(const std::string& key)
	{
		std::ifstream info("/proc/cpuinfo");
		for (std::string line; std::getline(info, line);)
		{
			std::string::size_type colon = line.find(':');
			if (colon == std::string::npos || line.compare(0, key.size(), key) != 0)
				continue;
			std::string name = line.substr(0, colon);
			name.erase(name.find_last_not_of(" \t") + 1);
			if (name != key)
				continue;
			std::string value = line.substr(colon + 1);
			value.erase(0, value.find_first_not_of(' '));
			return value;
		}
		return "";
	}

	std::string Trimmed(std::string text)
	{
		text.erase(0, text.find_first_not_of(' '));
		text.erase(text.find_last_not_of(' ') + 1);
		return text;
	}
}

static_assert(CPU::GetEndianness() == LE, "the byte order is known at compile time");
static_assert(CPU::GetArchitecture() == X64);
static_assert(CPU::PointerSize() == 8);

TEST(CPU, SignatureFields)
{
	struct Case
	{
		UInt_32 signature;
		UInt_8 stepping, model, family, type, extModel, extFamily;
		const char* why;
	} cases[] = {
		{0x0AB00F41, 1, 4, 15, 0, 0, 0xAB, "extended family in bits 27 to 20"},
		{0x000306C3, 3, 0xC, 6, 0, 3, 0, "extended model in bits 19 to 16"},
		{0x00003000, 0, 0, 0, 3, 0, 0, "processor type is two bits, 13 and 12"},
		{0xF000C000, 0, 0, 0, 0, 0, 0, "bits outside every field are ignored"},
		{0x0FFF3FFF, 0xF, 0xF, 0xF, 3, 0xF, 0xFF, "every field full"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(CPU::SteppingIdOf(c.signature), c.stepping) << c.why;
		EXPECT_EQ(CPU::ModelIdOf(c.signature), c.model) << c.why;
		EXPECT_EQ(CPU::FamilyIdOf(c.signature), c.family) << c.why;
		EXPECT_EQ(CPU::ProcessorTypeIdOf(c.signature), c.type) << c.why;
		EXPECT_EQ(CPU::ExtModelIdOf(c.signature), c.extModel) << c.why;
		EXPECT_EQ(CPU::ExtFamilyIdOf(c.signature), c.extFamily) << c.why;
	}
}

TEST(CPU, FieldQueriesReadTheProcessorsOwnSignature)
{
	UInt_32 signature = CPU::GetInfoBits();
	EXPECT_EQ(CPU::GetSteppingId(), CPU::SteppingIdOf(signature));
	EXPECT_EQ(CPU::GetModelId(), CPU::ModelIdOf(signature));
	EXPECT_EQ(CPU::GetFamilyId(), CPU::FamilyIdOf(signature));
	EXPECT_EQ(CPU::GetProcessorTypeId(), CPU::ProcessorTypeIdOf(signature));
	EXPECT_EQ(CPU::GetExtModelId(), CPU::ExtModelIdOf(signature));
	EXPECT_EQ(CPU::GetExtFamilyId(), CPU::ExtFamilyIdOf(signature));
	EXPECT_NE(CPU::GetFamilyId(), 0) << "every x86-64 processor reports a family";
}

TEST(CPU, ManufacturerIsTwelveBytesWithNoTerminator)
{
	Char_8 buffer[16];
	std::memset(buffer, 0x7F, sizeof(buffer));
	CPU::GetManufacturer(buffer);
	for (int i = 0; i < 12; ++i)
		EXPECT_TRUE(buffer[i] >= 0x20 && buffer[i] < 0x7F) << "vendor byte " << i << " is printable text";
	for (int i = 12; i < 16; ++i)
		EXPECT_EQ(buffer[i], 0x7F) << "byte " << i << " must be left to the caller";
}

TEST(CPU, BrandIsFortyEightBytesWithNoTerminator)
{
	Char_8 buffer[52];
	std::memset(buffer, 0x7F, sizeof(buffer));
	CPU::GetBrand(buffer);
	for (int i = 48; i < 52; ++i)
		EXPECT_EQ(buffer[i], 0x7F) << "byte " << i << " must be left to the caller";
	buffer[48] = 0;
	EXPECT_GT(std::strlen(buffer), 0u) << "the brand string starts with text";
}

// The kernel reads the same registers: its texts show that EBX, EDX, ECX (and
// EAX, EBX, ECX, EDX for the brand) are laid out in that order.
TEST(CPU, TextsMatchWhatTheKernelRead)
{
	std::string vendor = CpuInfo("vendor_id"), model = CpuInfo("model name");
	if (vendor.empty() || model.empty())
		GTEST_SKIP() << "/proc/cpuinfo does not name the processor";
	Char_8 manufacturer[13] = {};
	CPU::GetManufacturer(manufacturer);
	EXPECT_EQ(std::string(manufacturer), vendor);
	Char_8 brand[49] = {};
	CPU::GetBrand(brand);
	EXPECT_EQ(Trimmed(brand), Trimmed(model));
}

TEST(CPU, CacheLineSizeIsAPowerOfTwo)
{
	UInt_8 line = CPU::GetCacheLineSize();
	if (line == 0)
		GTEST_SKIP() << "the processor does not report its cache line size";
	EXPECT_EQ(line & (line - 1), 0) << (int)line;
	EXPECT_GE(line, 16);
}

TEST(CPU, FeaturesEveryX86_64ProcessorHas)
{
	EXPECT_TRUE(CPU::HasSSE2());
	EXPECT_TRUE(CPU::HasSSE());
	EXPECT_TRUE(CPU::HasFPU());
	EXPECT_TRUE(CPU::HasTSC());
	EXPECT_TRUE(CPU::HasCX8());
	EXPECT_TRUE(CPU::HasCMOV());
	EXPECT_TRUE(CPU::HasFXSR());
	EXPECT_TRUE(CPU::HasMMX());
}

// Each test reads one named bit of one feature word.
TEST(CPU, EachFeatureTestReadsItsBit)
{
	using Test = bool (*)();
	using Word = UInt_32 (*)();
	const Word edx1 = &CPU::GetFeatureBits_1, ecx1 = &CPU::GetFeatureBits_2, ebx7 = &CPU::GetExtFeatureBits_1;
	struct Case
	{
		const char* name;
		Test test;
		Word word;
		unsigned bit;
	} cases[] = {
		{"FPU", &CPU::HasFPU, edx1, 0}, {"VME", &CPU::HasVME, edx1, 1}, {"DE", &CPU::HasDE, edx1, 2},
		{"PSE", &CPU::HasPSE, edx1, 3}, {"TSC", &CPU::HasTSC, edx1, 4}, {"MSR", &CPU::HasMSR, edx1, 5},
		{"PAE", &CPU::HasPAE, edx1, 6}, {"MCE", &CPU::HasMCE, edx1, 7}, {"CX8", &CPU::HasCX8, edx1, 8},
		{"APIC", &CPU::HasAPIC, edx1, 9}, {"SEP", &CPU::HasSEP, edx1, 11}, {"MTRR", &CPU::HasMTRR, edx1, 12},
		{"PGE", &CPU::HasPGE, edx1, 13}, {"MCA", &CPU::HasMCA, edx1, 14}, {"CMOV", &CPU::HasCMOV, edx1, 15},
		{"PAT", &CPU::HasPAT, edx1, 16}, {"PSE_36", &CPU::HasPSE_36, edx1, 17}, {"PSN", &CPU::HasPSN, edx1, 18},
		{"CLFSH", &CPU::HasCLFSH, edx1, 19}, {"DS", &CPU::HasDS, edx1, 21}, {"ACPI", &CPU::HasACPI, edx1, 22},
		{"MMX", &CPU::HasMMX, edx1, 23}, {"FXSR", &CPU::HasFXSR, edx1, 24}, {"SSE", &CPU::HasSSE, edx1, 25},
		{"SSE2", &CPU::HasSSE2, edx1, 26}, {"SS", &CPU::HasSS, edx1, 27}, {"HTT", &CPU::HasHTT, edx1, 28},
		{"TM", &CPU::HasTM, edx1, 29}, {"IA64", &CPU::HasIA64, edx1, 30}, {"PBE", &CPU::HasPBE, edx1, 31},
		{"SSE3", &CPU::HasSSE3, ecx1, 0}, {"PCLMULQDQ", &CPU::HasPCLMULQDQ, ecx1, 1}, {"DTES64", &CPU::HasDTES64, ecx1, 2},
		{"MONITOR", &CPU::HasMONITOR, ecx1, 3}, {"DS_CPL", &CPU::HasDS_CPL, ecx1, 4}, {"VMX", &CPU::HasVMX, ecx1, 5},
		{"SMX", &CPU::HasSMX, ecx1, 6}, {"EST", &CPU::HasEST, ecx1, 7}, {"TM2", &CPU::HasTM2, ecx1, 8},
		{"SSSE3", &CPU::HasSSSE3, ecx1, 9}, {"CNXT_ID", &CPU::HasCNXT_ID, ecx1, 10}, {"SDBG", &CPU::HasSDBG, ecx1, 11},
		{"FMA", &CPU::HasFMA, ecx1, 12}, {"CX16", &CPU::HasCX16, ecx1, 13}, {"XTPR", &CPU::HasXTPR, ecx1, 14},
		{"PDCM", &CPU::HasPDCM, ecx1, 15}, {"PCID", &CPU::HasPCID, ecx1, 17}, {"DCA", &CPU::HasDCA, ecx1, 18},
		{"SSE4_1", &CPU::HasSSE4_1, ecx1, 19}, {"SSE4_2", &CPU::HasSSE4_2, ecx1, 20}, {"X2APIC", &CPU::HasX2APIC, ecx1, 21},
		{"MOVBE", &CPU::HasMOVBE, ecx1, 22}, {"POPCNT", &CPU::HasPOPCNT, ecx1, 23}, {"TSC_DEADLINE", &CPU::HasTSC_DEADLINE, ecx1, 24},
		{"AES", &CPU::HasAES, ecx1, 25}, {"XSAVE", &CPU::HasXSAVE, ecx1, 26}, {"OSXSAVE", &CPU::HasOSXSAVE, ecx1, 27},
		{"AVX", &CPU::HasAVX, ecx1, 28}, {"F16C", &CPU::HasF16C, ecx1, 29}, {"RDRND", &CPU::HasRDRND, ecx1, 30},
		{"HYPERVISOR", &CPU::HasHYPERVISOR, ecx1, 31},
		{"AVX2", &CPU::HasAVX2, ebx7, 5}, {"RDSEED", &CPU::HasRDSEED, ebx7, 18}, {"ADX", &CPU::HasADX, ebx7, 19},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.test(), ((c.word() >> c.bit) & 1u) != 0) << "Has" << c.name;
}
