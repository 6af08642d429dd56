// What a started thread costs the allocator: a thread that allocates nothing
// of its own must not make the allocator set up an arena for it.

#include "nqs/system/Thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#if !defined(__SANITIZE_ADDRESS__)
namespace
{
	// The arenas (heaps) the C library's allocator reports.
	int Heaps()
	{
		char* text = nullptr;
		size_t size = 0;
		FILE* stream = open_memstream(&text, &size);
		if (!stream)
			return -1;
		malloc_info(0, stream);
		std::fclose(stream);
		int count = 0;
		for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
			++count;
		std::free(text);
		return count;
	}

	nqs::UInt_32 Nothing(void*)
	{
		return 0;
	}
}
#endif

TEST(ThreadArena, AThreadThatAllocatesNothingGetsNoArena)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the sanitizer's allocator replaces the C library's arenas";
#else
	int before = Heaps();
	ASSERT_GT(before, 0);
	// Several, since which side lets go of the start record last is a race.
	for (int i = 0; i < 16; ++i)
	{
		nqs::Thread thread(0);
		thread.Start(Nothing, nullptr);
		ASSERT_TRUE(thread.Join(0));
	}
	EXPECT_EQ(Heaps(), before);
#endif
}
