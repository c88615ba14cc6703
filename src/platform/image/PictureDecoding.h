#pragma once

// What the reads behind readPicture share: how far a read goes, for every format's (the JPEG and PNG
// decoders', Qt's readers'), and where the coded bytes of a decoder that takes them as they come are read.

#include <QtGlobal>

#include <functional>

namespace platform::image::detail {

// Where the coded bytes come from: each call fills the buffer with the next bytes and answers how many,
// 0 at the end of the data.
using CodedInput = std::function<qint64(char* buffer, qint64 capacity)>;

enum class ReadStage {
    Header, // the size and orientation only
    Judge,  // every coded byte decoded at the smallest size, no pixels kept
    Pixels, // the picture at the size requested
};

} // namespace platform::image::detail
