/*
 * Works the compare rule out once for each of the 256 byte values, so that operator[] is a single
 * lookup.
 */
#include "search/compare_bytes.h"

namespace quarl {

CompareBytes::CompareBytes(bool case_sensitive, bool blank_underscores)
    : case_sensitive_(case_sensitive), blank_underscores_(blank_underscores) {
  for (int byte = 0; byte < 256; ++byte) {
    table_[byte] = static_cast<unsigned char>(
        compare_byte(static_cast<char>(byte), case_sensitive, blank_underscores));
  }
}

}  // namespace quarl
