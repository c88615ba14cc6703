# Shared build rules: one library per source folder, one test executable per library.

set(VISTRELLE_WARNINGS -Wall -Wextra)

# AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer for every target; meant for a build
# folder of its own (`./scripts/test --sanitize`). Undefined behaviour stops the program, so that a test fails.
option(VISTRELLE_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VISTRELLE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer, in a build folder of its own (it cannot be mixed with the above): races between our threads.
# Qt and the GL driver are not instrumented, so only reports with our code on both sides count. The build runs
# the resource generator and lists the tests, so it goes with TSAN_OPTIONS=report_bugs=0.
option(VISTRELLE_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(VISTRELLE_SANITIZE_THREAD)
    if(VISTRELLE_SANITIZE)
        message(FATAL_ERROR "VISTRELLE_SANITIZE_THREAD and VISTRELLE_SANITIZE cannot be used together")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Qt's headers dominate compile time; every library and test shares one precompiled set.
set(VISTRELLE_PCH_HEADERS <QString> <QVariant> <QVariantMap> <QImage> <QDateTime> <QColor>
    <functional> <memory> <mutex> <vector>)
option(VISTRELLE_USE_PCH "Precompile the common Qt and standard headers" ON)
if(CCACHE_PROGRAM)
    # Paths under the source folder are hashed relative to it and the working folder not at all, so that a clone
    # in another folder (a CI run) reuses what an earlier build compiled. ccache can only reuse results built with
    # a precompiled header when told to look past it. A unity batch names its files by absolute path, so ccache
    # finds a batch by its preprocessed text, whose paths it also takes relative to the source folder. The settings
    # must reach every compile, not only this configure step, so the launcher carries them.
    set(ccache_env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1)
    if(VISTRELLE_USE_PCH)
        list(APPEND ccache_env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime")
    endif()
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ccache_env} ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ccache_env} ${CCACHE_PROGRAM})
endif()

# Each library and test program compiles its sources in batches, one translation unit per batch: the headers
# the precompiled set leaves out, and the templates, are then compiled once per batch rather than once per file,
# which cuts a clean build several-fold. Off, every file is compiled on its own (quicker to rebuild one file).
option(VISTRELLE_UNITY_BUILD "Compile each library's and test program's sources in batches" ON)
set(VISTRELLE_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch when VISTRELLE_UNITY_BUILD is on")

# Batches the sources of <target>; the files named (relative to the calling folder) are compiled on their own:
# a name they keep to themselves (in an anonymous namespace) is also another file's, or a using-directive of
# theirs makes a name of another file's ambiguous.
function(vistrelle_unity target)
    if(NOT VISTRELLE_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VISTRELLE_UNITY_BATCH_SIZE})
    # In a batch the compiler takes each .cpp for a header, and warns when a class in a header uses a type from an
    # anonymous namespace (which every file including that header would see differently); a .cpp's classes may.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(ARGN)
        set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

# vistrelle_library(<name> <folder> [EXCLUDE <subfolder>...] [DEPS ...] [ALONE <file>...])
# Builds every .cpp under <folder> into the static library vistrelle_<name>. Subfolders named by EXCLUDE are
# libraries of their own (so that only what needs their system libraries links them). The ALONE files stay out of
# the unity batches (see vistrelle_unity).
function(vistrelle_library name folder)
    cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS;ALONE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    foreach(sub IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${sub}/")
    endforeach()
    add_library(vistrelle_${name} STATIC ${sources})
    target_include_directories(vistrelle_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(vistrelle_${name} PRIVATE ${VISTRELLE_WARNINGS})
    target_link_libraries(vistrelle_${name} PUBLIC ${ARG_DEPS})
    set_target_properties(vistrelle_${name} PROPERTIES AUTOMOC ON)
    if(VISTRELLE_USE_PCH)
        target_precompile_headers(vistrelle_${name} PRIVATE ${VISTRELLE_PCH_HEADERS})
    endif()
    vistrelle_unity(vistrelle_${name} ${ARG_ALONE})
endfunction()

# vistrelle_tests(<name> <folder> [WIDGETS] [DEPS ...] [SLOW <gtest pattern>...] [ALONE <file>...])
# Builds every .cpp under <folder> into vistrelle_<name>_tests and registers its cases with ctest. WIDGETS
# gives the tests a widgets application object. Cases matching a SLOW pattern (end-to-end runs, real child
# programs) carry the label "slow", so that `ctest -LE slow` leaves them out. The ALONE files stay out of the
# unity batches (see vistrelle_unity).
function(vistrelle_tests name folder)
    cmake_parse_arguments(ARG "WIDGETS" "" "DEPS;SLOW;ALONE" ${ARGN})
    set(main vistrelle_test_main)
    if(ARG_WIDGETS)
        set(main vistrelle_widget_test_main)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(vistrelle_${name}_tests ${sources})
    target_compile_options(vistrelle_${name}_tests PRIVATE ${VISTRELLE_WARNINGS})
    target_include_directories(vistrelle_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(vistrelle_${name}_tests PRIVATE ${ARG_DEPS} ${main} vistrelle_test_support GTest::gtest)
    set_target_properties(vistrelle_${name}_tests PROPERTIES AUTOMOC ON)
    if(VISTRELLE_USE_PCH)
        target_precompile_headers(vistrelle_${name}_tests PRIVATE ${VISTRELLE_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    vistrelle_unity(vistrelle_${name}_tests ${ARG_ALONE})
    if(NOT ARG_SLOW)
        gtest_discover_tests(vistrelle_${name}_tests
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VISTRELLE_RESOURCES=${VISTRELLE_RESOURCE_DIR}")
        return()
    endif()
    list(JOIN ARG_SLOW ":" slow)
    gtest_discover_tests(vistrelle_${name}_tests
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${slow}"
        PROPERTIES LABELS slow
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VISTRELLE_RESOURCES=${VISTRELLE_RESOURCE_DIR}")
    gtest_discover_tests(vistrelle_${name}_tests
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "-${slow}"
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VISTRELLE_RESOURCES=${VISTRELLE_RESOURCE_DIR}")
endfunction()
