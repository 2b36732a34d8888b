# Runs the headless runner on one program and compares its digests with the
# ones recorded in EXPECTED (a file of "frame N ..." lines every 100 frames;
# its last line gives the frame count). Called as
#   cmake -DHEADLESS=... -DINPUT=--rom|--cue -DIMAGE=... -DEXPECTED=... -P compare.cmake
file(STRINGS "${EXPECTED}" expected_lines)
list(GET expected_lines -1 last)
if(NOT last MATCHES "^frame ([0-9]+) ")
  message(FATAL_ERROR "${EXPECTED}: the last line names no frame")
endif()
set(frames ${CMAKE_MATCH_1})
execute_process(COMMAND "${HEADLESS}" ${INPUT} "${IMAGE}" --frames ${frames} --every 100
  OUTPUT_VARIABLE got RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the headless runner failed (${rc}) on ${IMAGE}")
endif()
file(READ "${EXPECTED}" want)
if(NOT got STREQUAL want)
  string(REPLACE "\n" ";" got_lines "${got}")
  foreach(line IN LISTS expected_lines)
    list(FIND got_lines "${line}" at)
    if(at EQUAL -1)
      message("expected: ${line}")
    endif()
  endforeach()
  message(FATAL_ERROR "the digests of ${IMAGE} differ from ${EXPECTED}:\n${got}")
endif()
