# Finds tmux, the terminal that the end-to-end tests run the program on. Sets Tmux_FOUND,
# TMUX_EXECUTABLE (the program, which runs) and Tmux_VERSION. As for any package,
# -DCMAKE_DISABLE_FIND_PACKAGE_Tmux=ON configures as though it were not installed.
find_program(TMUX_EXECUTABLE tmux)
if(TMUX_EXECUTABLE)
  execute_process(COMMAND ${TMUX_EXECUTABLE} -V OUTPUT_VARIABLE tmux_version_text
                  RESULT_VARIABLE tmux_version_failed ERROR_QUIET)
  if(NOT tmux_version_failed AND tmux_version_text MATCHES "^tmux ([^\n]+)")
    set(Tmux_VERSION ${CMAKE_MATCH_1})
  endif()
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Tmux REQUIRED_VARS TMUX_EXECUTABLE Tmux_VERSION
                                  VERSION_VAR Tmux_VERSION)
mark_as_advanced(TMUX_EXECUTABLE)
