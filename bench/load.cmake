# The load benchmark (bench/load_bench.cpp): reader, load-and-match and
# load-everything throughput and load-and-match peak memory. `load_bench`
# generates a 30 MB and a 300 MB stream into the build tree and runs it.
add_executable(qelt_load_bench ${CMAKE_CURRENT_LIST_DIR}/load_bench.cpp)
target_link_libraries(qelt_load_bench PRIVATE qelt_core qelt_warnings)
target_include_directories(qelt_load_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(load_bench_streams)
  foreach(size_mb 30 300)
    set(stream ${CMAKE_CURRENT_BINARY_DIR}/load-${size_mb}mb.yaml)
    add_custom_command(
      OUTPUT ${stream}
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/gen_stream.py
              --size-mb ${size_mb} --out ${stream}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gen_stream.py
      COMMENT "Generating a ${size_mb} MB stream for the load benchmark")
    list(APPEND load_bench_streams ${stream})
  endforeach()
  add_custom_target(load_bench
    COMMAND qelt_load_bench ${load_bench_streams}
    DEPENDS qelt_load_bench ${load_bench_streams}
    USES_TERMINAL)
endif()
