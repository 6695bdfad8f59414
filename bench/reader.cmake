# The reader benchmark (bench/run_reader_bench.sh): read_stream against
# libyaml's event parser on the same in-memory input. libyaml is needed for
# the comparison, so without it the benchmark is left out.
find_path(QELT_LIBYAML_INCLUDE yaml.h)
find_library(QELT_LIBYAML_LIBRARY yaml)
if(QELT_LIBYAML_INCLUDE AND QELT_LIBYAML_LIBRARY)
  add_executable(reader_bench ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp)
  target_include_directories(reader_bench SYSTEM PRIVATE
                             ${QELT_LIBYAML_INCLUDE})
  target_link_libraries(reader_bench PRIVATE qelt_core ${QELT_LIBYAML_LIBRARY}
                        qelt_warnings)
else()
  message(STATUS "libyaml not found: the reader benchmark is left out "
                 "(tools/install_deps.sh --bench installs it)")
endif()
