#include "nqs/NQS.h"
#include "nqs/io/mdl/Mdl.h"

#include "Support.h"

#include <gtest/gtest.h>

using namespace nqs;

// In a fresh process, so that nothing else has registered a model codec yet.
class NQMInit : public nqs_test::ScratchDirTest
{
};

TEST_F(NQMInit, InitializeRegistersTheModelCodec)
{
	EXPECT_FALSE(Mdl::HasCodec(Str_8("nqm")));
	Initialize("NQMInit", "Test", Version(1, 0, 0));
	const MdlCodec* codec = Mdl::GetCodec(Str_8("nqm"));
	ASSERT_NE(codec, nullptr);
	EXPECT_EQ(codec->GetId(), "Nadir Quell Model");
	EXPECT_EQ(codec->GetExt(), "nqm");
	EXPECT_EQ(codec->GetEndianness(), LE);
	EXPECT_NE(codec->GetLoadFileCb(), nullptr) << "the model is read straight from its file";
	EXPECT_NE(codec->GetExportFileCb(), nullptr) << "and written straight into it";
	Uninitialize();
}
