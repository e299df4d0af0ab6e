# Runs pipeline_bench on 64x48 frames and checks that it succeeds and writes every picture.
include(${CMAKE_CURRENT_LIST_DIR}/pngs.cmake)
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${BENCH} --synthetic --sizes 64x48 --frames 3 --warmup 1
                        --check --png ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pipeline_bench exited with ${rc}\n${err}")
endif()
expect_pipeline_pngs(${OUT} 64x48)
