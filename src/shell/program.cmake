# MELOVRA!.EXE: the program (melovra_program, linked with its pictures) with
# the six tunes of content/tunes (target melovra_tunes, files in
# MELOVRA_CONTENT_DIR) appended by `melovra pack`, in the build folder. The
# host serves the executable's own directory as the DOS drive, so it runs from
# anywhere.

include(${CMAKE_CURRENT_LIST_DIR}/tune_names.cmake)  # MELOVRA_TUNE_NAMES
set(program_tunes "")
foreach(name IN LISTS MELOVRA_TUNE_NAMES)
  list(APPEND program_tunes ${MELOVRA_CONTENT_DIR}/${name})
endforeach()

# `out` (a MELOVRA!.EXE): the program image `image` with the six tunes
# appended; `depends`: what makes the image.
function(melovra_pack_disk out image depends)
  add_custom_command(OUTPUT ${out}
    COMMAND melovra pack --exe ${image} --out ${out} ${program_tunes}
    DEPENDS ${depends} melovra ${program_tunes} melovra_tunes
    COMMENT "Packing ${out}"
    VERBATIM)
endfunction()

set(MELOVRA_EXE ${PROJECT_BINARY_DIR}/MELOVRA!.EXE)
melovra_pack_disk(${MELOVRA_EXE} $<TARGET_FILE:melovra_program> melovra_program)
add_custom_target(melovra_exe ALL DEPENDS ${MELOVRA_EXE})
