# libFuzzer targets (clang, with the address and undefined-behaviour sanitizers), built when
# KTZRPN_FUZZ is ON. The fuzz/ folder of each folder in KTZRPN_DIRS is added (unless the
# folder added it itself); its CMakeLists.txt adds executables named fuzz_* (with
# ktzrpn_fuzz_sources() for the code under test) and keeps each target's seed corpus in
# fuzz/seeds/<target>/. ktzrpn_register_fuzz_tests() then makes every fuzz_* executable of
# the tree part of the target `fuzz_targets` and a test labelled "fuzz" that runs it for
# KTZRPN_FUZZ_SECONDS from its seeds; a crash, a leak or undefined behaviour fails the test
# and leaves the input in <build>/fuzz/artifacts/<target>/. scripts/fuzz.sh does all of it.
set(KTZRPN_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs as a test")
set(KTZRPN_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "KTZRPN_FUZZ needs clang (CC=clang CXX=clang++); the fuzz targets are skipped")
  set(KTZRPN_FUZZ OFF)
endif()

# A static library of the code under test, instrumented for the fuzzer.
function(ktzrpn_fuzz_sources name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link ${KTZRPN_FUZZ_SANITIZE})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# One fuzz target from one source file.
function(ktzrpn_fuzz_target name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${KTZRPN_FUZZ_SANITIZE})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer ${KTZRPN_FUZZ_SANITIZE})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

function(ktzrpn_collect_fuzz_targets dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(t MATCHES "^fuzz_" AND type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subdirs})
    ktzrpn_collect_fuzz_targets(${s} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ktzrpn_register_fuzz_tests)
  foreach(dir ${KTZRPN_DIRS})
    set(f ${PROJECT_SOURCE_DIR}/${dir}/fuzz)
    get_property(added DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY SUBDIRECTORIES)
    if(EXISTS ${f}/CMakeLists.txt AND NOT f IN_LIST added)
      add_subdirectory(${f} ${PROJECT_BINARY_DIR}/${dir}/fuzz)
    endif()
  endforeach()
  ktzrpn_collect_fuzz_targets(${PROJECT_SOURCE_DIR} targets)
  add_custom_target(fuzz_targets)
  foreach(t ${targets})
    add_dependencies(fuzz_targets ${t})
    get_target_property(src ${t} SOURCE_DIR)
    set(work ${PROJECT_BINARY_DIR}/fuzz/corpus/${t})
    set(artifacts ${PROJECT_BINARY_DIR}/fuzz/artifacts/${t})
    file(MAKE_DIRECTORY ${work} ${artifacts})
    # New inputs go to the first folder; the seeds in the repository are only read.
    add_test(NAME ${t}
      COMMAND ${t} -max_total_time=${KTZRPN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
              -max_len=8192 -print_final_stats=1 -artifact_prefix=${artifacts}/ ${work} ${src}/seeds/${t})
    set_tests_properties(${t} PROPERTIES LABELS fuzz TIMEOUT 600)
  endforeach()
endfunction()
