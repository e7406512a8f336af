# KTZRPN_TSAN: the whole build under ThreadSanitizer, in a build folder of its own
# (scripts/test.sh runs the serial component's suite there). The libFuzzer targets have their
# own folder and rules: cmake/fuzz.cmake.
option(KTZRPN_TSAN "Build with ThreadSanitizer" OFF)
if(KTZRPN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
