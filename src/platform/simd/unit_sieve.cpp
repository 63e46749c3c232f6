#include "platform/simd/unit_sieve.h"

namespace quarl {

// Each place's raw bytes are those that `compared` makes the form's byte there.
void compare_in_words(UnitForms& forms) {
  forms.in_words = false;
  if (forms.count != 1 || forms.length == 0 || forms.length > UnitForms::most_length) return;
  for (std::size_t w = 0; w < UnitForms::most_words; ++w)
    forms.word_bits[w] = forms.word_values[w] = forms.word_kept[w] = 0;
  for (std::size_t i = 0; i < forms.length; ++i) {
    unsigned char held[3] = {};
    int count = 0;
    for (int byte = 0; byte < 256 && count < 3; ++byte) {
      if (forms.compared[byte] == static_cast<unsigned char>(forms.form[0][i]))
        held[count++] = static_cast<unsigned char>(byte);
    }
    if (count == 0 || count > 2) return;
    const auto differ = static_cast<unsigned char>(count == 2 ? held[0] ^ held[1] : 0);
    if ((differ & (differ - 1)) != 0) return;  // more than one bit: not a value with its bit set
    const unsigned shift = static_cast<unsigned>(8 * (i % 8));
    forms.word_bits[i / 8] |= std::uint64_t{differ} << shift;
    forms.word_values[i / 8] |= std::uint64_t{static_cast<unsigned char>(held[0] | differ)}
                                << shift;
    forms.word_kept[i / 8] |= std::uint64_t{0xff} << shift;
  }
  forms.in_words = true;
}

}  // namespace quarl
