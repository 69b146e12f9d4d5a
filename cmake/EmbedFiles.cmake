# embed_files(TARGET <lib> FUNCTION <c++ name> FILES <file>...)
# Builds a static library whose function <c++ name>(std::string_view name)
# returns the bytes of the file of that name (its base name) as a
# std::string_view, or an empty view when no such file was embedded.
function(embed_files)
  cmake_parse_arguments(EMB "" "TARGET;FUNCTION" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${EMB_TARGET}_data.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFUNCTION=${EMB_FUNCTION}
            "-DFILES=${EMB_FILES}" -P "${ALINOR_CMAKE_DIR}/EmbedFilesRun.cmake"
    DEPENDS ${EMB_FILES} "${ALINOR_CMAKE_DIR}/EmbedFilesRun.cmake"
    COMMENT "Embedding ${EMB_TARGET}" VERBATIM)
  add_library(${EMB_TARGET} STATIC "${out}")
  target_compile_features(${EMB_TARGET} PUBLIC cxx_std_20)
endfunction()
