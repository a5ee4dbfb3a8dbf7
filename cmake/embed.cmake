# embed_file(target symbol path): links the bytes of `path` into `target` as
# `<symbol>_data` and `<symbol>_size`, byte for byte (assembler .incbin).
function(embed_file target symbol path)
  set(asm "${CMAKE_BINARY_DIR}/generated/${symbol}.S")
  file(WRITE "${asm}.tmp"
    "    .section .rodata\n"
    "    .global ${symbol}_data\n"
    "    .global ${symbol}_size\n"
    "    .balign 16\n"
    "${symbol}_data:\n"
    "    .incbin \"${path}\"\n"
    "${symbol}_end:\n"
    "    .byte 0\n"
    "    .balign 8\n"
    "${symbol}_size:\n"
    "    .quad ${symbol}_end - ${symbol}_data\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  file(COPY_FILE "${asm}.tmp" "${asm}" ONLY_IF_DIFFERENT)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${path}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
