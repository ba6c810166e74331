# Shared build helpers.

# Sanitizer builds: every object and program of the tree is instrumented,
# and the first report ends the process. KORVO_SANITIZE_EXCLUDE names
# checks to leave out (scripts/fuzz drops vptr, whose checks need each
# class's type information in every library that uses it).
if(KORVO_SANITIZE)
  set(KORVO_SANITIZE_EXCLUDE "" CACHE STRING
    "Checks a KORVO_SANITIZE build leaves out, e.g. vptr")
  set(_korvo_san -fsanitize=address,undefined)
  if(KORVO_SANITIZE_EXCLUDE)
    list(APPEND _korvo_san -fno-sanitize=${KORVO_SANITIZE_EXCLUDE})
  endif()
  add_compile_options(${_korvo_san} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(${_korvo_san})
endif()
# A fuzz build gives every object the coverage the fuzzer follows.
if(KORVO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# korvo_use_llvm(): finds LLVM 14 once and defines the interface target
# korvo::llvm, which links the one shared libLLVM-14.so.
macro(korvo_use_llvm)
  if(NOT TARGET korvo::llvm)
    find_package(LLVM 14 REQUIRED CONFIG HINTS /usr/lib/llvm-14/lib/cmake/llvm)
    add_library(korvo_llvm INTERFACE)
    add_library(korvo::llvm ALIAS korvo_llvm)
    target_include_directories(korvo_llvm SYSTEM INTERFACE ${LLVM_INCLUDE_DIRS})
    separate_arguments(_korvo_llvm_defs NATIVE_COMMAND "${LLVM_DEFINITIONS}")
    target_compile_definitions(korvo_llvm INTERFACE ${_korvo_llvm_defs})
    target_link_libraries(korvo_llvm INTERFACE LLVM)
    set_property(GLOBAL PROPERTY KORVO_LLVM_TOOLS_DIR "${LLVM_TOOLS_BINARY_DIR}")
  endif()
endmacro()

# korvo_use_clang(): Clang 14 through the one shared libclang-cpp.so.14,
# as the interface target korvo::clang.
macro(korvo_use_clang)
  korvo_use_llvm()
  if(NOT TARGET korvo::clang)
    # ClangConfig ships without a version file: the path pins Clang 14.
    find_package(Clang REQUIRED CONFIG PATHS /usr/lib/llvm-14/lib/cmake/clang NO_DEFAULT_PATH)
    add_library(korvo_clang INTERFACE)
    add_library(korvo::clang ALIAS korvo_clang)
    target_include_directories(korvo_clang SYSTEM INTERFACE ${CLANG_INCLUDE_DIRS})
    target_link_libraries(korvo_clang INTERFACE clang-cpp korvo::llvm)
  endif()
endmacro()

# korvo_add_gtest(name sources... LIBS libs...): one GoogleTest executable,
# its cases registered with ctest.
function(korvo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(KORVO_SANITIZE)
    target_link_libraries(${name} PRIVATE korvo_lsan_hooks)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KORVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               ENVIRONMENT_MODIFICATION "KORVO_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
  # (Two variables in one ENVIRONMENT list do not survive test discovery.)
endfunction()

# korvo_add_fuzz_target(name SOURCES srcs... LIBS libs...): one fuzz target
# whose sources define LLVMFuzzerTestOneInput. An ordinary build links them
# with a replay main into tests/fuzz-<name> and registers a ctest that runs
# every input under testing/fuzz/corpus/<name> and
# testing/fuzz/regressions/<name>. A build with KORVO_FUZZ links them with
# libFuzzer instead (into fuzz/<name>). NO_LEAK_CHECK: the replay runs
# without leak detection, for targets whose fatal errors abandon frames.
function(korvo_add_fuzz_target name)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "" "SOURCES;LIBS" ${ARGN})
  set(_dirs)
  foreach(_kind corpus regressions)
    set(_d ${CMAKE_SOURCE_DIR}/testing/fuzz/${_kind}/${name})
    if(IS_DIRECTORY ${_d})
      list(APPEND _dirs ${_d})
    endif()
  endforeach()
  if(KORVO_FUZZ)
    add_executable(fuzz-${name} ${ARG_SOURCES})
    set_target_properties(fuzz-${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz OUTPUT_NAME ${name})
    target_link_libraries(fuzz-${name} PRIVATE ${ARG_LIBS})
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz-${name} ${ARG_SOURCES})
    set_target_properties(fuzz-${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(fuzz-${name} PRIVATE ${ARG_LIBS} korvo_fuzz_replay)
    add_test(NAME FuzzReplay.${name} COMMAND fuzz-${name} ${_dirs})
    if(ARG_NO_LEAK_CHECK)
      set_tests_properties(FuzzReplay.${name} PROPERTIES
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
  endif()
endfunction()
