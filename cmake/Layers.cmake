# The layers, lowest first, written once. The top-level CMakeLists.txt adds the folders in this
# order; velmora_check_layer_links fails the configuration on a library that links upward, and the
# CTest test layers.includes (CheckIncludes.cmake) fails on a library source that includes upward.
# A folder may include and link only folders of a lower layer; folders on one line share a layer
# and stay independent of each other. testing/ stands outside: tests, fuzzers and benchmarks may
# use what they need to set up their fixtures.

# The runtime: what the saver is made of. resources/ is its embedded data (the baked archives and
# the shell's texts and pictures), linked by the programs beside app/.
set(VELMORA_RUNTIME_LAYERS
    "core math"
    "platform"
    "media settings audio"
    "textures"
    "scene"
    "render"
    "effects overlay"
    "app resources")
# The authoring wing: build-time tools that make an interior's media (velmora-tool bake, import)
# and write one out (export); the saver links none of it. Procedural art, music and an interior as
# data; the lightmap baker and an interior written as media files; the demo house; the glTF
# importer and exporter.
set(VELMORA_AUTHORING_LAYERS
    "authoring/art authoring/music authoring/interior"
    "authoring/baker"
    "authoring/demo_house"
    "authoring/importer authoring/exporter")
set(VELMORA_LAYERS ${VELMORA_RUNTIME_LAYERS} ${VELMORA_AUTHORING_LAYERS} "tools")

# velmora_layer_folders(<out>): every folder of the layers, lowest first.
function(velmora_layer_folders out)
  set(folders)
  foreach(line IN LISTS VELMORA_LAYERS)
    string(REPLACE " " ";" members "${line}")
    list(APPEND folders ${members})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# velmora_folder_of(<path> <out>): the layer folder a path (relative to the source tree) lies in,
# the longest that holds it ("authoring/baker/tests/x.cpp" -> authoring/baker); empty for none.
function(velmora_folder_of path out)
  velmora_layer_folders(folders)
  set(found "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" n)
    string(LENGTH "${found}" m)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND n GREATER m)
      set(found ${folder})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# velmora_layer_of(<folder> <out>): the folder's layer number, or -1 for a folder outside them.
function(velmora_layer_of folder out)
  set(rank 0)
  foreach(line IN LISTS VELMORA_LAYERS)
    string(REPLACE " " ";" members "${line}")
    if(folder IN_LIST members)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# velmora_may_use(<from> <to> <out>): TRUE when folder <from> may use folder <to>.
function(velmora_may_use from to out)
  velmora_layer_of(${from} a)
  velmora_layer_of(${to} b)
  if(from STREQUAL to OR (a GREATER b AND b GREATER -1))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# velmora_folder_of_target(<target> <out>): the layer folder whose CMakeLists.txt defines a target
# of this project; empty for imported targets and those outside the layers (velmora_common).
function(velmora_folder_of_target target out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  velmora_folder_of("${rel}" folder)
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a library of a layer folder links a folder of its own layer or
# above. Programs (tests, fuzzers, benchmarks, the executables) are not libraries and may.
function(velmora_check_layer_links)
  velmora_layer_folders(folders)
  set(dirs)
  foreach(folder IN LISTS folders)
    list(APPEND dirs ${CMAKE_SOURCE_DIR}/${folder})
  endforeach()
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${t})
    list(APPEND dirs ${subdirs})
  endwhile()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "_LIBRARY$")
      continue()
    endif()
    velmora_folder_of_target(${target} from)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      velmora_folder_of_target("${link}" to)
      if(to STREQUAL "")
        continue()
      endif()
      velmora_may_use(${from} ${to} ok)
      if(NOT ok)
        message(FATAL_ERROR "${target} links ${link}: ${from}/ may use only lower layers (cmake/Layers.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()
