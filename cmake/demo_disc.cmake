# The demo disc: the assembled demo program (tests/programs/demo.s, linked
# as a boot image by demo.cfg) as the one MODE1/2048 track of
# ${QUILLRUN_DEMO_DIR}/demo.cue, for a first run without the game's disc.
set(QUILLRUN_DEMO_DIR ${CMAKE_BINARY_DIR}/demo)
set(demo_bin ${QUILLRUN_DEMO_DIR}/demo.bin)
set(demo_cue ${QUILLRUN_DEMO_DIR}/demo.cue)
add_custom_command(OUTPUT ${demo_bin} ${demo_cue}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLRUN_DEMO_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUILLRUN_PROGRAM_DIR}/demo.bin ${demo_bin}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/programs/demo.cue ${demo_cue}
  DEPENDS ${QUILLRUN_PROGRAM_DIR}/demo.bin ${CMAKE_SOURCE_DIR}/tests/programs/demo.cue
  COMMENT "Writing the demo disc" VERBATIM)
add_custom_target(quillrun_demo_disc ALL DEPENDS ${demo_bin} ${demo_cue})
