/*
 * Chooses between the AVX2 and SSE2 kernels by asking the processor at run time, keeping the
 * answer in function statics.
 */
#include "platform/simd/line_kernels.h"

namespace quarl {

// Defined in line_kernels_avx2.cpp, the one file compiled for AVX2.
const LineKernels& avx2_line_kernels_here();

const LineKernels* avx2_line_kernels() {
  // The AVX2 file is compiled with POPCNT and BMI too, so AVX2 alone is not enough to run it.
  static const bool has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                               __builtin_cpu_supports("bmi");
  return has_avx2 ? &avx2_line_kernels_here() : nullptr;
}

const LineKernels& line_kernels() {
  static const LineKernels& chosen =
      avx2_line_kernels() != nullptr ? *avx2_line_kernels() : sse2_line_kernels();
  return chosen;
}

}  // namespace quarl
