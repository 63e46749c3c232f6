# The decompressors of compressed input (src/platform/decompressor.h): each format is built where
# its library is found, with a status line naming the Debian package where it is not (as for the
# test libraries: once it is installed, the next configure finds it). A format not built is read
# as plain bytes, and `quarl --version` names the formats built. -DQUARL_GZIP=ON (or another)
# asks for one: without its library the configure fails.

quarl_on_where_found(QUARL_GZIP ZLIB zlib zlib1g-dev "Read gzip input decompressed")
quarl_on_where_found(QUARL_BZIP2 BZip2 libbz2 libbz2-dev "Read bzip2 input decompressed")
quarl_on_where_found(QUARL_XZ LibLZMA liblzma liblzma-dev "Read xz input decompressed")
quarl_on_where_found(QUARL_ZSTD zstd libzstd libzstd-dev "Read zstd input decompressed")

# For each format built: its library's target and the definition QUARL_READS_<FORMAT>. A format
# not built has its source (src/platform/<format>_decompressor.cpp) taken out of QUARL_SOURCES.
set(QUARL_COMPRESSION_LIBRARIES)
set(QUARL_COMPRESSION_DEFINITIONS)
macro(quarl_compression_format option package target format)
  if(${option})
    find_package(${package} REQUIRED)
    list(APPEND QUARL_COMPRESSION_LIBRARIES ${target})
    string(TOUPPER ${format} format_upper)
    list(APPEND QUARL_COMPRESSION_DEFINITIONS QUARL_READS_${format_upper})
  else()
    list(REMOVE_ITEM QUARL_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/${format}_decompressor.cpp)
  endif()
endmacro()
quarl_compression_format(QUARL_GZIP ZLIB ZLIB::ZLIB gzip)
quarl_compression_format(QUARL_BZIP2 BZip2 BZip2::BZip2 bzip2)
quarl_compression_format(QUARL_XZ LibLZMA LibLZMA::LibLZMA xz)
quarl_compression_format(QUARL_ZSTD zstd zstd::libzstd_shared zstd)

# Public: the tests, the benchmarks and the fuzz targets compress with the same libraries.
function(quarl_link_compression target)
  target_link_libraries(${target} PUBLIC ${QUARL_COMPRESSION_LIBRARIES})
  target_compile_definitions(${target} PUBLIC ${QUARL_COMPRESSION_DEFINITIONS})
endfunction()
