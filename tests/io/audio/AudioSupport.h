#pragma once

// Helpers for the container and audio tests: little-endian byte text, RIFF
// and wave files built byte by byte, serializers over them, and a fixture
// that registers the built-in codecs once and checks the error records raised.

#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/io/audio/Audio.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nqs_test
{
	using namespace nqs;

	/// The low `bytes` bytes of `value`, least significant first.
	inline std::string LEBytes(UInt_64 value, int bytes)
	{
		std::string out;
		for (int i = 0; i < bytes; ++i)
			out.push_back((char)(value >> (8 * i)));
		return out;
	}

	/// A chunk: id, size, data and the pad byte an odd size needs.
	inline std::string Chunk(const std::string& id, const std::string& data)
	{
		std::string out = id + LEBytes(data.size(), 4) + data;
		if (data.size() % 2)
			out.push_back('\0');
		return out;
	}

	/// A container of `form` holding `body`, with its true declared size.
	inline std::string Riff(const std::string& form, const std::string& body)
	{
		return "RIFF" + LEBytes(4 + body.size(), 4) + form + body;
	}

	/// The 16 bytes of a wave format chunk's data.
	inline std::string Format(UInt_16 code, UInt_16 channels, UInt_32 rate, UInt_16 bits)
	{
		UInt_32 blockAlign = channels * (bits / 8);
		return LEBytes(code, 2) + LEBytes(channels, 2) + LEBytes(rate, 4) + LEBytes(rate * blockAlign, 4) +
			LEBytes(blockAlign, 2) + LEBytes(bits, 2);
	}

	/// A whole wave file: format chunk, then data chunk.
	inline std::string Wave(UInt_16 code, UInt_16 channels, UInt_32 rate, UInt_16 bits, const std::string& samples)
	{
		return Riff("WAVE", Chunk("fmt ", Format(code, channels, rate, bits)) + Chunk("data", samples));
	}

	inline Serializer<UInt_64> Over(const std::string& bytes, Endianness order = LE)
	{
		return Serializer<UInt_64>(order, (const Byte*)bytes.data(), bytes.size(), 0);
	}

	inline std::string Text(const Str_8& text)
	{
		return text.Size() ? std::string((const Char_8*)text, text.Size()) : std::string();
	}

	inline std::string Bytes(const Byte* data, UInt_64 size)
	{
		return size ? std::string((const char*)data, size) : std::string();
	}

	/// Runs in a fresh directory with every record collected; the built-in
	/// codecs are registered once, through start-up itself.
	class AudioTest : public ScratchDirTest
	{
	protected:
		static void SetUpTestSuite()
		{
			Log::SetOutputCallback(nullptr);
			Initialize("nqs_test", "Test", Version(1, 0, 0));
			Uninitialize();
		}

		static std::vector<Log> Errors()
		{
			std::vector<Log> errors;
			for (const Log& log : Seen())
				if (log.GetType() == ERR)
					errors.push_back(log);
			return errors;
		}

		/// The error records' messages, in order, for readable failures.
		static std::vector<std::string> Messages()
		{
			std::vector<std::string> out;
			for (const Log& log : Errors())
				out.push_back(Text(log.GetMsg()));
			return out;
		}

		/// Exactly one error record, raised in `function` with `code` and `msg`.
		static void ExpectOneError(const std::string& function, UInt_64 code, const std::string& msg)
		{
			std::vector<Log> errors = Errors();
			ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? std::string("none") : Text(errors[1].ToStr()));
			ExpectRecord(errors[0], function, code, msg);
		}

		static void ExpectRecord(const Log& log, const std::string& function, UInt_64 code, const std::string& msg)
		{
			const Array<Str_8>& tags = log.GetTags();
			ASSERT_EQ(tags.Size(), 4u);
			EXPECT_EQ(Text(tags[0]), "NQS");
			EXPECT_EQ(Text(tags[2]), function);
			EXPECT_EQ(log.GetCode(), code);
			EXPECT_EQ(Text(log.GetMsg()), msg);
		}

		static void ExpectNoErrors()
		{
			EXPECT_TRUE(Errors().empty()) << Text(Errors()[0].ToStr());
		}
	};
}
