#pragma once

namespace nqs
{
	/// The kind of a JSON value, and so the class of the object that holds it.
	enum JsonType : int
	{
		NULLOBJ = 0,
		OBJ = 1,
		ARRAY = 2,
		BOOL = 3,
		NUM = 4,
		STR = 5
	};
}
