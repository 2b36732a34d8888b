# Assembles every tests/programs/*.s into ${QUILLRUN_PROGRAM_DIR}/NAME.bin with
# its label file NAME.lbl. A program NAME.s links with NAME.cfg when that file
# exists, else with flat.cfg.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(QUILLRUN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/programs)
file(MAKE_DIRECTORY ${QUILLRUN_PROGRAM_DIR})
file(GLOB program_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/programs/*.s)
file(GLOB program_includes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/programs/*.inc)
set(program_outputs "")
foreach(src ${program_sources})
  get_filename_component(name ${src} NAME_WE)
  set(cfg ${CMAKE_SOURCE_DIR}/tests/programs/${name}.cfg)
  if(NOT EXISTS ${cfg})
    set(cfg ${CMAKE_SOURCE_DIR}/tests/programs/flat.cfg)
  endif()
  set(obj ${QUILLRUN_PROGRAM_DIR}/${name}.o)
  set(bin ${QUILLRUN_PROGRAM_DIR}/${name}.bin)
  set(lbl ${QUILLRUN_PROGRAM_DIR}/${name}.lbl)
  add_custom_command(OUTPUT ${bin} ${lbl}
    COMMAND ${CA65} --cpu huc6280 -g -I ${CMAKE_SOURCE_DIR}/tests/programs -o ${obj} ${src}
    COMMAND ${LD65} -C ${cfg} -o ${bin} -Ln ${lbl} ${obj}
    DEPENDS ${src} ${cfg} ${program_includes}
    COMMENT "Assembling ${name}.s" VERBATIM)
  list(APPEND program_outputs ${bin})
endforeach()
add_custom_target(quillrun_programs ALL DEPENDS ${program_outputs})
include(${CMAKE_CURRENT_LIST_DIR}/demo_disc.cmake)
