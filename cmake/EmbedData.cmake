# embed_data_files(<target> <output.cpp> <file> <symbol> [<file> <symbol> ...])
# Writes a source file holding each input file as `extern const unsigned char <symbol>[]`
# plus `<symbol>_size`, regenerated whenever an input changes.
function(embed_data_files target output)
  set(args ${ARGN})
  set(inputs "")
  set(script_args "")
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} file)
    list(GET args ${j} symbol)
    list(APPEND inputs ${file})
    list(APPEND script_args "${file}=${symbol}")
  endforeach()
  string(REPLACE ";" "|" joined "${script_args}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DPAIRS=${joined}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedDataScript.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/EmbedDataScript.cmake
    COMMENT "Embedding data files"
    VERBATIM)
  add_library(${target} STATIC ${output})
endfunction()
