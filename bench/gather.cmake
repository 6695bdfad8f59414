# The gathering benchmark (bench/run_gather_bench.sh): gather_input on a
# piped stream against `cat` on the same pipe.
add_executable(gather_bench ${CMAKE_CURRENT_LIST_DIR}/gather_bench.cpp)
target_link_libraries(gather_bench PRIVATE qelt_core qelt_warnings)
target_include_directories(gather_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
