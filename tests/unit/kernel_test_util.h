#pragma once

// What the tests of the vector kernels share: every form of the kernels this processor runs,
// and the plain model of a unit's forms holding at a place.

#include <string>
#include <vector>

#include "platform/simd/line_kernels.h"

namespace quarl::platform_test {

// SSE2 always, AVX2 where the processor has it.
inline std::vector<const LineKernels*> all_kernels() {
  std::vector<const LineKernels*> kernels = {&sse2_line_kernels()};
  if (avx2_line_kernels() != nullptr) kernels.push_back(avx2_line_kernels());
  return kernels;
}

// True when one of the forms holds at text[at], its bytes compared as the forms' table says.
inline bool forms_hold_at(const std::string& text, std::size_t at, const UnitForms& forms) {
  for (int which = 0; which < forms.count; ++which) {
    bool holds = at + forms.length <= text.size();
    for (std::size_t i = 0; holds && i < forms.length; ++i)
      holds = forms.compared[static_cast<unsigned char>(text[at + i])] ==
              static_cast<unsigned char>(forms.form[which][i]);
    if (holds) return true;
  }
  return false;
}

}  // namespace quarl::platform_test
