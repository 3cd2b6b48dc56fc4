# Fails when an include of the image layer runs upward: codecs/ and operations/ stand on
# palette/, which stands on the picture type (the headers at the top), which stands on files/
# (the reading of a user's files), which stands on memory/ (the program's memory and threads,
# and the guard of mappings against a cut) and memory/core/ but never on memory/system/. That
# system side stands on the rest of memory/, and all of memory/ on the rules that decide every
# take of memory (memory/core/, which names nothing but itself); nothing in a lower room may
# name a higher one, nor codecs/ and operations/ each other.
# Run as: cmake -DROOT=<src/platform/imagelib> -P layering.cmake
set(allowed_memory/core "memory/core")
set(allowed_memory "memory/core;memory")
set(allowed_memory/system "memory/core;memory;memory/system")
set(allowed_files "memory/core;memory;files")
set(allowed_top "memory/core;memory;files;top")
set(allowed_palette "memory/core;memory;files;top;palette")
set(allowed_codecs "memory/core;memory;files;top;palette;codecs")
set(allowed_operations "memory/core;memory;files;top;palette;operations")

set(bad "")
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
foreach(file ${files})
  get_filename_component(dir ${file} DIRECTORY)
  if(dir STREQUAL "")
    set(room top)
  else()
    set(room ${dir})
  endif()
  if(NOT DEFINED allowed_${room})
    list(APPEND bad "${file}: a room the layering does not know")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} includes REGEX "#include \"platform/imagelib/")
  foreach(line ${includes})
    string(REGEX REPLACE ".*#include \"platform/imagelib/([^\"]*)\".*" "\\1" target "${line}")
    get_filename_component(target_dir ${target} DIRECTORY)
    if(target_dir STREQUAL "")
      set(target_room top)
    else()
      set(target_room ${target_dir})
    endif()
    list(FIND allowed_${room} ${target_room} found)
    if(found EQUAL -1)
      list(APPEND bad "${file} includes ${target}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Includes that run against the image layer's order:\n  ${text}")
endif()
