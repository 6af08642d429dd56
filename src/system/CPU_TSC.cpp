// The timestamp counter's clock and its frequency, kept per processor model
// in "TSC_Frequencies.json": {manufacturer: {brand: ticks per second}}.

#include "nqs/system/CPU.h"

#include "nqs/io/File.h"
#include "nqs/json/Json.h"
#include "nqs/system/Thread.h"

#include <ctime>
#include <mutex>

namespace nqs
{
	std::atomic<UInt_64> CPU::TSC_Freq{0};

	namespace
	{
		const Char_8* const FREQ_FILE = "TSC_Frequencies.json";

		// How long the counter is watched to measure its frequency.
		constexpr UInt_64 MEASURE_NS = 10'000'000'000ull;

		// The growth step of the file's objects: a few brands per manufacturer.
		constexpr UInt_64 FILE_EXTRA = 5;

		std::mutex retrieval;

		UInt_64 MonotonicNs()
		{
			timespec now;
			::clock_gettime(CLOCK_MONOTONIC, &now);
			return (UInt_64)now.tv_sec * 1'000'000'000ull + (UInt_64)now.tv_nsec;
		}

		Str_8 Manufacturer()
		{
			Char_8 text[13] = {};
			CPU::GetManufacturer(text);
			return Str_8(text);
		}

		Str_8 Brand()
		{
			Char_8 text[49] = {};
			CPU::GetBrand(text);
			return Str_8(text);
		}

		const JsonObj* AsObj(const JsonBase* value)
		{
			return value && value->GetType() == OBJ ? static_cast<const JsonObj*>(value) : nullptr;
		}

		bool IsNum(const JsonBase* value)
		{
			return value && value->GetType() == NUM;
		}

		// A stored frequency that a UInt_64 holds and a clock can run on: a
		// number from 1 up to below 2^64. Anything else is measured anew.
		bool Usable(const JsonBase* value, UInt_64& freq)
		{
			if (!IsNum(value))
				return false;
			float stored = *static_cast<const JsonNum*>(value);
			if (!(stored >= 1.0f && stored < 18446744073709551616.0f))
				return false;
			freq = (UInt_64)stored;
			return true;
		}

		// The file's document with this processor's entry set to `freq`. Every
		// other entry that is well formed, a manufacturer holding an object of
		// brand numbers, keeps its place; the rest of a damaged file is dropped.
		JsonObj Recorded(const JsonBase* old, const Str_8& manufacturer, const Str_8& brand, UInt_64 freq)
		{
			UInt_64 manufacturerId = Str_8::Hash_64(manufacturer);
			UInt_64 brandId = Str_8::Hash_64(brand);
			JsonObj root(FILE_EXTRA);
			bool placed = false;
			if (const JsonObj* oldRoot = AsObj(old))
			{
				const JsonVar* entries = *oldRoot;
				for (UInt_64 i = 0; i < oldRoot->Size(); ++i)
				{
					const JsonObj* oldBrands = AsObj(entries[i].GetValue());
					if (!oldBrands)
						continue;
					bool mine = entries[i].GetHashId() == manufacturerId;
					JsonObj brands(FILE_EXTRA);
					const JsonVar* stored = *oldBrands;
					for (UInt_64 j = 0; j < oldBrands->Size(); ++j)
						if (IsNum(stored[j].GetValue()) && !(mine && stored[j].GetHashId() == brandId))
							brands.AddVar(stored[j]);
					if (mine)
					{
						brands.AddVar(JsonVar(brand, freq));
						placed = true;
					}
					root.AddVar(JsonVar(entries[i].GetId(), brands));
				}
			}
			if (!placed)
			{
				JsonObj brands(FILE_EXTRA);
				brands.AddVar(JsonVar(brand, freq));
				root.AddVar(JsonVar(manufacturer, brands));
			}
			return root;
		}
	}

	UInt_64 CPU::GetTSC()
	{
		TSC tsc;
		RDTSCP(&tsc);
		return ((UInt_64)tsc.highCount << 32) | tsc.lowCount;
	}

	UInt_64 CPU::GetTSC_Freq()
	{
		UInt_64 freq = TSC_Freq.load(std::memory_order_acquire);
		if (freq)
			return freq;
		// Concurrent first callers wait here for one retrieval.
		std::lock_guard<std::mutex> lock(retrieval);
		freq = TSC_Freq.load(std::memory_order_relaxed);
		if (!freq)
		{
			freq = RetrieveTSC_Freq();
			TSC_Freq.store(freq, std::memory_order_release);
		}
		return freq;
	}

	// The file has a fixed name in the current directory and may be written by a
	// privileged program, so a symbolic link in its place is refused rather
	// than followed. A rewrite ends the file where the new text ends.
	UInt_64 CPU::RetrieveTSC_Freq()
	{
		File file(FREQ_FILE, READ_WRITE, CREATE_PERSISTENT, false);
		if (!file.IsValid())
			return CalculateTSC_Freq();

		UInt_64 size = file.Size();
		Json doc = size ? Json(file.ReadStr_8(size), FILE_EXTRA) : Json();
		Str_8 manufacturer = Manufacturer();
		Str_8 brand = Brand();
		const JsonObj* brands = nullptr;
		if (const JsonObj* root = AsObj(doc.GetValue()))
			if (const JsonVar* entry = root->GetVar(manufacturer))
				brands = AsObj(entry->GetValue());
		const JsonVar* stored = brands ? brands->GetVar(brand) : nullptr;
		UInt_64 freq = 0;
		if (stored && Usable(stored->GetValue(), freq))
			return freq;

		freq = CalculateTSC_Freq();
		Str_8 text = Recorded(doc.GetValue(), manufacturer, brand, freq).ToStr(0, false);
		file.SeekBeginning();
		file.WriteStr_8(text);
		file.TruncateHere();
		return freq;
	}

	// Ticks over the time that really passed: a signal that cuts a sleep short
	// is slept out, and the count is divided by the monotonic clock's span.
	UInt_64 CPU::CalculateTSC_Freq()
	{
		UInt_64 startNs = MonotonicNs();
		UInt_64 start = GetTSC();
		Thread::SleepFor((UInt_32)(MEASURE_NS / 1'000'000));
		UInt_64 passed;
		while ((passed = MonotonicNs() - startNs) < MEASURE_NS)
			Thread::SleepFor((UInt_32)((MEASURE_NS - passed) / 1'000'000 + 1));
		UInt_64 ticks = GetTSC() - start;
		passed = MonotonicNs() - startNs;
		return (UInt_64)((long double)ticks * 1e9L / (long double)passed);
	}
}
