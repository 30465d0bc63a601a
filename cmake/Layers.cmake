# The layers, lowest first; a folder may include and link only folders of a lower layer.
# Folders on one line share a layer and stay independent of each other.
set(VELMORA_LAYERS
    "core math"
    "platform"
    "media settings audio"
    "textures"
    "scene"
    "render"
    "effects overlay"
    "app"
    "authoring resources"
    "tools")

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

# Fails the configuration when a subsystem library links one of its own layer or above.
# Libraries are named velmora_<folder>[_<part>] (velmora_authoring_baker belongs to authoring/).
function(velmora_check_layer_links)
  foreach(line IN LISTS VELMORA_LAYERS)
    string(REPLACE " " ";" members "${line}")
    list(APPEND folders ${members})
  endforeach()
  set(all)
  foreach(dir IN LISTS folders)
    get_property(t DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${t})
    get_property(subdirs DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      get_property(t DIRECTORY ${sub} PROPERTY BUILDSYSTEM_TARGETS)
      list(APPEND all ${t})
    endforeach()
  endforeach()
  foreach(target IN LISTS all)
    if(NOT target MATCHES "^velmora_([a-z]+)")
      continue()
    endif()
    set(from ${CMAKE_MATCH_1})
    velmora_layer_of(${from} rank)
    if(rank EQUAL -1)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link MATCHES "^velmora_(common|resources)" OR NOT link MATCHES "^velmora_([a-z]+)")
        continue()
      endif()
      set(to ${CMAKE_MATCH_1})
      velmora_may_use(${from} ${to} ok)
      if(TRUE)
        if(NOT ok)
          message(FATAL_ERROR "${target} links ${link}: ${from}/ may use only lower layers (cmake/Layers.cmake)")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
