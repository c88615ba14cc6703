#pragma once

// The JPEG decoder behind readPicture, called directly: it reduces while decoding (the decoder's own scaling
// of its transform), tells damage from its own warnings in the same pass, and is bounded in what it may hold.

#include "platform/image/PictureDecoding.h"
#include "platform/image/PictureReading.h"

namespace platform::image::detail {

Picture readJpeg(const CodedInput& input, const PictureRequest& request, ReadStage stage);

bool isJpegSignature(const QByteArray& start);

} // namespace platform::image::detail
