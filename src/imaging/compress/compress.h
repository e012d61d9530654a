#pragma once

// The compression formats: raw deflate and zlib streams, CRC-32 and Adler-32,
// zip archives, gzip files, tar archives and the LZW decoder of GIF and TIFF. Code outside
// imaging/compress/ includes this header.

#include "imaging/compress/checksum.h"
#include "imaging/compress/deflate.h"
#include "imaging/compress/gzip.h"
#include "imaging/compress/inflate.h"
#include "imaging/compress/lzw.h"
#include "imaging/compress/tar.h"
#include "imaging/compress/zip.h"
