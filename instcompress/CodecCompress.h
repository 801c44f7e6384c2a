// The compress direction of the codec engine. It lives in the compress
// library (instcompress_compress) with the compressors and the archive
// writer, so that a program that only expands links none of them.
//
//   RunCodec({.Codecs = kCompressors, .Settings = settings, .Sink = stream,
//             .Source = data, .SourceSize = n, .Method = kMethodLH5});
//
// compresses n bytes of data into stream and returns the sum of the bytes
// read. The output budget is the source size less the settings'
// CompressMargin: a stream that would grow past it raises
// EUnableToCompress. With a nonzero Key the stream passes through the key
// stream.
#pragma once

#include "instcompress/CodecEngine.h"

namespace zki {

// The compressors: LzhCompress and Lh5CompressAtLevel for methods 2 and 4;
// LH5 runs at the Settings' CompressLevel. Method 1
// has none: it raises EUnrecognizedCompressionMethod ("RLE compression
// disabled in this build") before anything is read. Methods 0, 3 and 5 to
// 255 run nothing.
extern const TCodecSet kCompressors;

}  // namespace zki
