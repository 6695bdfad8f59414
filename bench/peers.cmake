# The end-to-end benchmark's peers (bench/run_e2e_bench.sh): programs doing
# qelt's job, or the least part of it, with general YAML libraries. A peer
# whose library is missing is left out; tools/install_deps.sh --bench
# installs them all.
add_executable(bench_run_measured ${CMAKE_CURRENT_LIST_DIR}/peers/run_measured.cpp)
target_link_libraries(bench_run_measured PRIVATE qelt_warnings)
add_executable(bench_wide_pipe_cat ${CMAKE_CURRENT_LIST_DIR}/peers/wide_pipe_cat.cpp)
target_link_libraries(bench_wide_pipe_cat PRIVATE qelt_warnings)

find_path(QELT_LIBYAML_INCLUDE yaml.h)
find_library(QELT_LIBYAML_LIBRARY yaml)
if(QELT_LIBYAML_INCLUDE AND QELT_LIBYAML_LIBRARY)
  add_executable(bench_peer_libyaml_events
                 ${CMAKE_CURRENT_LIST_DIR}/peers/libyaml_events.cpp)
  target_include_directories(bench_peer_libyaml_events SYSTEM PRIVATE
                             ${QELT_LIBYAML_INCLUDE})
  target_link_libraries(bench_peer_libyaml_events PRIVATE
                        ${QELT_LIBYAML_LIBRARY} qelt_warnings)
else()
  message(STATUS "libyaml not found: the libyaml benchmark peer is left out")
endif()

find_path(QELT_LIBFYAML_INCLUDE libfyaml.h)
find_library(QELT_LIBFYAML_LIBRARY fyaml)
if(QELT_LIBFYAML_INCLUDE AND QELT_LIBFYAML_LIBRARY)
  add_executable(bench_peer_libfyaml_filter
                 ${CMAKE_CURRENT_LIST_DIR}/peers/libfyaml_filter.cpp)
  target_include_directories(bench_peer_libfyaml_filter SYSTEM PRIVATE
                             ${QELT_LIBFYAML_INCLUDE})
  target_link_libraries(bench_peer_libfyaml_filter PRIVATE
                        ${QELT_LIBFYAML_LIBRARY} qelt_warnings)
else()
  message(STATUS "libfyaml not found: the libfyaml benchmark peer is left out")
endif()
