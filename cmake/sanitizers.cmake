# Sanitizer builds, each in a build folder of its own (scripts/test.sh makes them):
#   KTZRPN_FUZZ  libFuzzer targets with ASan and UBSan (clang); each runs as a ctest test with
#                the label "fuzz" for KTZRPN_FUZZ_SECONDS. Register one with ktzrpn_add_fuzz_target.
#   KTZRPN_TSAN  the whole build under ThreadSanitizer (for the serial component's tests).
option(KTZRPN_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(KTZRPN_TSAN "Build with ThreadSanitizer" OFF)
set(KTZRPN_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")

if(KTZRPN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KTZRPN_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(ktzrpn_fuzz)
endif()
if(KTZRPN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# ktzrpn_add_fuzz_target(NAME SOURCES src... LIBS lib... SEEDS dir): a libFuzzer program and
# its ctest run (label "fuzz") over a corpus in the build folder seeded from SEEDS.
function(ktzrpn_add_fuzz_target name)
  if(NOT KTZRPN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(ktzrpn_fuzz ${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}/)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${KTZRPN_FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix=${artifacts} ${corpus} ${F_SEEDS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
