# Build helpers shared by every folder.

# vorn_library(<name> [DEPS <targets>...])
# One library per folder, built from the folder's own sources.
function(vorn_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    # A folder's entry point, if any, becomes its own executable.
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(NOT sources)
        # A folder whose subsystem is not written yet still gives a target,
        # so that the layers above can name it.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    vorn_refresh_automoc(${name} "${sources}")
endfunction()

# AUTOMOC (CMake 3.25, Ninja) does not notice a header that a re-glob adds:
# a new Q_OBJECT class then links without its moc code. When the folder's
# file list changes, the moc step is made to run again.
function(vorn_refresh_automoc name sources)
    set(listFile ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(previous "")
    if(EXISTS ${listFile})
        file(READ ${listFile} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${listFile} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
endfunction()

# vorn_slice_library(<name> <slice files>...)
# Compiles Slice files with slice2cpp at build time; the generated header and
# source keep the Slice file's base name.
function(vorn_slice_library name)
    set(outdir ${CMAKE_CURRENT_BINARY_DIR}/generated)
    file(MAKE_DIRECTORY ${outdir})
    set(generated)
    foreach(ice ${ARGN})
        get_filename_component(base ${ice} NAME_WE)
        set(src ${CMAKE_CURRENT_SOURCE_DIR}/${ice})
        add_custom_command(
            OUTPUT ${outdir}/${base}.h ${outdir}/${base}.cpp
            COMMAND ${Ice_SLICE2CPP_EXECUTABLE} --output-dir ${outdir} ${src}
            DEPENDS ${src} ${Ice_SLICE2CPP_EXECUTABLE}
            COMMENT "slice2cpp ${ice}")
        list(APPEND generated ${outdir}/${base}.h ${outdir}/${base}.cpp)
    endforeach()
    add_library(${name} STATIC ${generated})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_include_directories(${name} SYSTEM PUBLIC ${outdir})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${name} PUBLIC ICE_CPP11_MAPPING)
    target_link_libraries(${name} PUBLIC Ice::Ice++11)
    # Generated code is not ours to warn about.
    target_compile_options(${name} PRIVATE -w)
endfunction()

# vorn_test_folder(<name> MAIN <core|gui> DEPS <targets>...)
# Every *_test.cpp in the folder becomes part of one GoogleTest program whose
# cases CTest lists one by one.
function(vorn_test_folder name)
    cmake_parse_arguments(ARG "" "MAIN;TIMEOUT" "DEPS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    if(NOT ARG_MAIN)
        set(ARG_MAIN core)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vorn_test_main_${ARG_MAIN} ${ARG_DEPS})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
        DISCOVERY_TIMEOUT 60)
endfunction()
