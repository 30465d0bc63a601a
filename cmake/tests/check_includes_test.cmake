# cmake -DWORK_DIR=<dir> -P check_includes_test.cmake: runs CheckIncludes.cmake on small trees,
# one per case, and fails when it passes an include it should refuse or refuses one it should pass.
cmake_minimum_required(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/../CheckIncludes.cmake)

# Each case: the source, its include line, the header it names, and PASS or FAIL.
set(cases
    "render/draw.cpp|#include <app/main_loop.h>|app/main_loop.h|FAIL"
    "render/draw.cpp|#include \"app/main_loop.h\"|app/main_loop.h|FAIL"
    "render/draw.h|  #  include<app/main_loop.h>|app/main_loop.h|FAIL"
    "effects/spark.cpp|#include <overlay/text.h>|overlay/text.h|FAIL"
    "app/entry.cpp|#include <authoring/baker/lightmap_baker.h>|authoring/baker/lightmap_baker.h|FAIL"
    "authoring/baker/bake.cpp|#include <authoring/demo_house/house.h>|authoring/demo_house/house.h|FAIL"
    "authoring/art/paint.cpp|#include \"authoring/music/score.h\"|authoring/music/score.h|FAIL"
    "render/draw.cpp|#include <scene/scene.h>|scene/scene.h|PASS"
    "render/draw.cpp|#include \"render/frame.h\"|render/frame.h|PASS"
    "authoring/importer/read.cpp|#include <authoring/demo_house/house.h>|authoring/demo_house/house.h|PASS"
    "tools/cmd.cpp|#include <app/main_loop.h>|app/main_loop.h|PASS"
    "render/tests/draw_test.cpp|#include <app/main_loop.h>|app/main_loop.h|PASS"
    "render/draw.cpp|#include <vector>||PASS"
    "render/draw.cpp|#include <media/system_header_named_like_a_folder.h>||PASS")

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 source)
  list(GET fields 1 line)
  list(GET fields 2 header)
  list(GET fields 3 expected)
  math(EXPR index "${index} + 1")
  set(tree ${WORK_DIR}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${source} "// A source of the case.\n${line}\n")
  if(header)
    file(WRITE ${tree}/${header} "#pragma once\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(got PASS)
  if(NOT result EQUAL 0)
    set(got FAIL)
  endif()
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${source} with '${line}': the check gave ${got}, expected ${expected}\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  elseif(got STREQUAL "FAIL" AND NOT err MATCHES "${source}: ")
    message(SEND_ERROR "${source} with '${line}': refused without naming the source\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${index} include-check cases went wrong")
endif()
message(STATUS "${index} include-check cases as expected")
