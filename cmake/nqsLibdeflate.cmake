# libdeflate ships no CMake package in Debian 12: its header and library are
# looked up here and given the target nqs_libdeflate, both where NQS is built
# and where a program links the installed static library.
if(NOT TARGET nqs_libdeflate)
	find_path(NQS_LIBDEFLATE_INCLUDE_DIR libdeflate.h)
	find_library(NQS_LIBDEFLATE_LIBRARY deflate)
	if(NQS_LIBDEFLATE_INCLUDE_DIR AND NQS_LIBDEFLATE_LIBRARY)
		add_library(nqs_libdeflate UNKNOWN IMPORTED)
		set_target_properties(nqs_libdeflate PROPERTIES
			IMPORTED_LOCATION "${NQS_LIBDEFLATE_LIBRARY}"
			INTERFACE_INCLUDE_DIRECTORIES "${NQS_LIBDEFLATE_INCLUDE_DIR}")
	endif()
endif()
