cmake_minimum_required(VERSION 3.25)

# Fails when a source file under src/ includes a header of a layer it must not depend on.
# Dependencies run one way: core <- platform <- app <- main, and qt implements platform.
#   cmake -DSOURCE_DIR=<repo>/src -P check_layers.cmake
set(allowed_core core)
set(allowed_platform core platform)
set(allowed_app core platform app)
set(allowed_qt core platform qt)
set(allowed_main core platform app qt main)

set(violations "")
foreach(layer core platform app qt main)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"[^/\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^/\"]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST allowed_${layer})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND violations "\n  ${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the direction of the layers:${violations}")
endif()
