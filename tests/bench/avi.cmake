# Runs pipeline_bench on an AVI file. With MISSING set, on a file that does not exist: exit 1 and
# the container's log line. Otherwise on a small XVID clip made here with ffmpeg: exit 0, three
# pictures decoded at the file's size, the model check passed and every picture written.
include(${CMAKE_CURRENT_LIST_DIR}/pngs.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(MISSING)
  set(avi ${OUT}/missing.avi)
  execute_process(COMMAND ${BENCH} --avi ${avi} --frames 3
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "a missing file gave exit ${rc}, not 1\n${out}\n${err}")
  endif()
  string(FIND "${err}" "AVI.Open(${avi}) Failed!" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no log line for the missing file; stderr:\n${err}")
  endif()
  return()
endif()

set(avi ${OUT}/clip.avi)
execute_process(COMMAND ffmpeg -y -v error -f lavfi -i testsrc2=size=96x72:rate=25:duration=0.4
                        -c:v mpeg4 -vtag XVID -bf 0 -q:v 4 ${avi}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg made no clip: ${err}")
endif()
execute_process(COMMAND ${BENCH} --avi ${avi} --frames 3 --warmup 1 --check --png ${OUT}/png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pipeline_bench exited with ${rc}\n${err}")
endif()
string(FIND "${out}" "size=96x72 pictures=3 " at)
if(at EQUAL -1)
  message(FATAL_ERROR "the clip's three pictures were not decoded at 96x72")
endif()
expect_pipeline_pngs(${OUT}/png 96x72)
