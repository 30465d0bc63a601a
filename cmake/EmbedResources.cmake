# Embeds files into an executable as resources looked up by (type, id).
# velmora_embed_resources(TARGET "Type Id /path/to/file" ...) makes an object library with one
# symbol pair per file (assembly .incbin) and the table that platform/resources.cpp searches.
# An object library, so the table links whatever the order of the static libraries.
function(velmora_embed_resources target)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}.S")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  set(asm_text "    .section .rodata\n")
  set(decls "")
  set(rows "")
  set(files "")
  set(index 0)
  foreach(entry ${ARGN})
    separate_arguments(parts UNIX_COMMAND "${entry}")
    list(GET parts 0 type)
    list(GET parts 1 id)
    list(GET parts 2 file)
    list(APPEND files "${file}")
    string(APPEND asm_text
      "    .balign 16\n    .global velmora_res_${index}\nvelmora_res_${index}:\n"
      "    .incbin \"${file}\"\n    .global velmora_res_${index}_end\nvelmora_res_${index}_end:\n    .byte 0\n")
    string(APPEND decls "extern \"C\" const unsigned char velmora_res_${index}[], velmora_res_${index}_end[];\n")
    string(APPEND rows "    {\"${type}\", ${id}, velmora_res_${index}, velmora_res_${index}_end},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")
  file(GENERATE OUTPUT ${asm} CONTENT "${asm_text}")
  file(GENERATE OUTPUT ${cpp} CONTENT
"// Generated: the embedded resource table.
#include \"platform/resources.h\"
${decls}
namespace velmora::platform {
namespace {
const ResourceEntry table[] = {
${rows}    {nullptr, 0, nullptr, nullptr},
};
}
extern const ResourceEntry* const kResourceTable = table;
extern const std::size_t kResourceCount = ${index};
}
")
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS "${files}")
  add_library(${target} OBJECT ${asm} ${cpp})
  target_link_libraries(${target} PUBLIC velmora_common)
endfunction()
