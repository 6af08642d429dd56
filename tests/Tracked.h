#pragma once

// An element type whose copies, moves and destruction can be watched: each
// non-empty value owns one heap cell, so a lost element leaks (AddressSanitizer
// reports it) and a doubly released one is a double free, while `live` counts
// the cells that exist so a test can check that none are left over.

#include <utility>

namespace nqs::test
{
	class Tracked
	{
	private:
		int* cell = nullptr;

		void Reset()
		{
			if (!cell)
				return;
			delete cell;
			cell = nullptr;
			--live;
		}

	public:
		static inline long live = 0;

		Tracked() = default;

		explicit Tracked(int value)
			: cell(new int(value))
		{
			++live;
		}

		Tracked(const Tracked& other)
			: cell(other.cell ? new int(*other.cell) : nullptr)
		{
			if (cell)
				++live;
		}

		Tracked(Tracked&& other) noexcept
			: cell(std::exchange(other.cell, nullptr))
		{
		}

		~Tracked()
		{
			Reset();
		}

		Tracked& operator=(const Tracked& other)
		{
			if (this == &other)
				return *this;
			Reset();
			if (other.cell)
			{
				cell = new int(*other.cell);
				++live;
			}
			return *this;
		}

		Tracked& operator=(Tracked&& other) noexcept
		{
			if (this == &other)
				return *this;
			Reset();
			cell = std::exchange(other.cell, nullptr);
			return *this;
		}

		/// -1 for the empty (default or moved-from) state.
		int Value() const
		{
			return cell ? *cell : -1;
		}

		bool operator==(const Tracked& other) const
		{
			return Value() == other.Value();
		}
	};
}
