#pragma once

// The decompressor of each format and the name and version of its library, each in a file of its
// own that the build compiles only where it found the library (see cmake/compression.cmake).

#include <memory>
#include <string>

#include "platform/decompressor.h"

namespace quarl {

std::unique_ptr<Decompressor> make_gzip_decompressor();
std::string gzip_library();

std::unique_ptr<Decompressor> make_bzip2_decompressor();
std::string bzip2_library();

std::unique_ptr<Decompressor> make_xz_decompressor();
std::string xz_library();

std::unique_ptr<Decompressor> make_zstd_decompressor();
std::string zstd_library();

}  // namespace quarl
