# Whether the program of this build folder holds the assertions of src/platform/assertion.h, as
# the build asks (cmake/assertions.cmake): every check calls quarl::assertion_failed, which is in
# the program only when one check is.
#   cmake -Dnm=NM -Dprogram=PATH -Dchecked=ON|OFF -P program_checks.cmake
execute_process(COMMAND ${nm} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${nm} could not read the symbols of ${program}")
endif()
string(FIND "${symbols}" "quarl::assertion_failed" at)
if(checked AND at EQUAL -1)
  message(FATAL_ERROR "${program} was to hold the assertions and holds none")
elseif(NOT checked AND NOT at EQUAL -1)
  message(FATAL_ERROR "${program} holds assertions: the program that ships is to have none")
endif()
