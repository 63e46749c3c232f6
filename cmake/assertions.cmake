# The preconditions of src/platform/assertion.h (QUARL_ASSERT) are checked in the tests, with
# the sanitizers and in the fuzz targets, never in the program that ships.
#
# - quarl_core, which the program and the benchmarks link, has them where the build is for
#   finding faults: a Debug build, and every build with the sanitizers or the fuzzers.
# - quarl_checked_core, which the tests and the fuzz targets link, always has them. Where
#   quarl_core has them too it is quarl_core itself; elsewhere (a Release build, the README's
#   command) it is a second build of the same sources, so that the program of that build folder
#   stays without a check while the tests that link the library run with every one.
#
# The definition is PUBLIC: whatever is built on a library sees the same inline functions of the
# headers as the library itself.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR QUARL_SANITIZE OR QUARL_FUZZ)
  set(QUARL_PROGRAM_ASSERTIONS ON)
  target_compile_definitions(quarl_core PUBLIC QUARL_ASSERTIONS)
  add_library(quarl_checked_core ALIAS quarl_core)
else()
  set(QUARL_PROGRAM_ASSERTIONS OFF)
  if(QUARL_TESTS)
    quarl_core_library(quarl_checked_core)
    target_compile_definitions(quarl_checked_core PUBLIC QUARL_ASSERTIONS)
  endif()
endif()
