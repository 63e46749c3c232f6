# Whether every file of src/ includes only its own folder and the folders named before it in
#   platform, console, cmdline, search, output, display, finish, frame
# (its floor's folders named before it and the lower floors, as docs/developers.md has them).
# src/main.cpp may include anything. A folder of src/ on no floor fails too, so that a new one
# is given its place.
#   cmake -Dsource=SRC_DIR -P floor_checks.cmake
#   cmake -Dsource=SRC_DIR -Dself_test=ON -P floor_checks.cmake   (the check's own cases)
cmake_minimum_required(VERSION 3.25)

set(folders platform console cmdline search output display finish frame)

# floor_of(<folder> <out>): the folder's place in the order, or -1 for a folder on none.
function(floor_of folder out)
  list(FIND folders "${folder}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# may_include(<from> <to> <out>): whether a file of folder <from> may include one of <to>.
function(may_include from to out)
  floor_of(${from} from_floor)
  floor_of(${to} to_floor)
  if(from STREQUAL to)
    set(${out} TRUE PARENT_SCOPE)
  elseif(from_floor EQUAL -1 OR to_floor EQUAL -1)
    set(${out} FALSE PARENT_SCOPE)
  elseif(to_floor LESS from_floor)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(self_test)
  foreach(case IN ITEMS "console;platform;TRUE" "platform;console;FALSE" "frame;frame;TRUE"
                        "output;display;FALSE" "display;output;TRUE" "finish;display;TRUE"
                        "display;search;TRUE" "search;display;FALSE" "cmdline;console;TRUE"
                        "console;cmdline;FALSE" "newfolder;platform;FALSE" "frame;newfolder;FALSE")
    list(GET case 0 from)
    list(GET case 1 to)
    list(GET case 2 expected)
    may_include(${from} ${to} allowed)
    if(NOT allowed STREQUAL expected)
      message(FATAL_ERROR "the floors' rule says ${allowed} for ${from} including ${to}")
    endif()
  endforeach()
endif()

get_filename_component(source "${source}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${source} ${source}/*.h ${source}/*.cpp ${source}/*.h.in)
set(faults "")
foreach(path IN LISTS sources)
  if(path STREQUAL "main.cpp")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${path}")
  file(STRINGS ${source}/${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" to "${line}")
    may_include(${folder} ${to} allowed)
    if(NOT allowed)
      string(APPEND faults "\n  src/${path} includes ${to}/: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "includes that reach up, or into a folder on no floor (a folder includes "
                      "only those before it in: ${folders}):${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src/ include only their own floor and those below")
