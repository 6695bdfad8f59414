# The hostile-input benchmark (bench/run_hostile_bench.sh): the generator of
# the hostile inputs, which shares the flooding keys with the tests.
add_executable(qelt_hostile_streams ${CMAKE_CURRENT_LIST_DIR}/hostile_streams.cpp)
target_include_directories(qelt_hostile_streams PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qelt_hostile_streams PRIVATE qelt_warnings)
