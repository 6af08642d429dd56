/*
 * Forwards encoding and decoding to the callbacks a codec was given; a missing callback raises an
 * error naming the format and returns false.
 */
#include "nqs/internal/CodecRecord.h"

#include "nqs/Raise.h"
#include "nqs/io/audio/AudioCodec.h"
#include "nqs/io/img/ImgCodec.h"
#include "nqs/io/mdl/MdlCodec.h"

namespace nqs::internal
{
	template<typename Self, typename Resource>
	bool CodecRecord<Self, Resource>::Encode(Serializer<UInt_64>& out, const Resource* in) const
	{
		if (!encodeCb)
		{
			NQS_RAISE(ERR, 0, "Encoding is not supported for the " + id + " format.");
			return false;
		}
		return encodeCb(static_cast<const Self*>(this), out, in);
	}

	template<typename Self, typename Resource>
	bool CodecRecord<Self, Resource>::Decode(Serializer<UInt_64>& in, Resource* out) const
	{
		if (!decodeCb)
		{
			NQS_RAISE(ERR, 0, "Decoding is not supported for the " + id + " format.");
			return false;
		}
		return decodeCb(static_cast<const Self*>(this), in, out);
	}

	// The member bodies live in this source file, so a further codec type needs its own
	// instantiation here or its calls fail to link.
	template class CodecRecord<AudioCodec, Audio>;
	template class CodecRecord<ImgCodec, Img>;
	template class CodecRecord<MdlCodec, Mdl>;
}
