# Build helpers shared by every folder.

# Precompiled headers where they pay off: the Qt widget headers of the widget
# layers (platform/widgets, client/shell) and GoogleTest with QtCore in the
# test programs; each file of those targets spent a quarter of its time
# parsing them again (g++ 12). For each kind one small target compiles the
# headers with the fewest macros defined, and the targets of the kind reuse
# its file: g++ takes a precompiled file only where every macro it was made
# with is defined alike, and warns otherwise (-Winvalid-pch, which CMake adds).
# The Ice headers are left out: their precompiled file is some 200 MB, and
# loading it made the remote layer's files slower than parsing the part of
# Ice each one includes.
option(VORN_PCH "Precompile the Qt widget and GoogleTest headers" ON)
set(VORN_PCH_CORE <QByteArray> <QString> <QStringList> <QVariant> <functional> <memory> <string> <vector>)
set(VORN_PCH_WIDGETS ${VORN_PCH_CORE}
    <QApplication> <QCheckBox> <QComboBox> <QDateTimeEdit> <QFrame> <QGroupBox> <QHeaderView> <QLabel>
    <QLineEdit> <QListWidget> <QPainter> <QPixmap> <QPlainTextEdit> <QPushButton> <QScrollArea>
    <QTableView> <QTableWidget> <QTextEdit> <QTimer> <QToolButton> <QTreeWidget>)
set(VORN_PCH_TESTS <gtest/gtest.h> ${VORN_PCH_CORE} <QDir> <QFile> <QTemporaryDir>)
set(VORN_PCH_GUI_TESTS <gtest/gtest.h> ${VORN_PCH_WIDGETS} <QDir> <QFile> <QTemporaryDir>)
set(VORN_PCH_WIDGETS_LIBS Qt6::Widgets)
set(VORN_PCH_TESTS_LIBS GTest::gtest Qt6::Core)
set(VORN_PCH_GUI_TESTS_LIBS GTest::gtest Qt6::Widgets)

# vorn_precompile(<target> WIDGETS|TESTS|GUI_TESTS)
function(vorn_precompile target kind)
    if(NOT VORN_PCH)
        return()
    endif()
    set(owner vorn_pch_${kind})
    if(NOT TARGET ${owner})
        add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchOwner.cpp)
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${owner} PRIVATE ${VORN_PCH_${kind}_LIBS})
        target_precompile_headers(${owner} PRIVATE ${VORN_PCH_${kind}})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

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
# cases CTest lists one by one. Every parameterised suite names its cases
# (CaseNames.h of the test kit).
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
    if(ARG_MAIN STREQUAL "gui")
        vorn_precompile(${name} GUI_TESTS)
    else()
        vorn_precompile(${name} TESTS)
    endif()
    # A parameterised case is listed by the name its test gives it, not by
    # GoogleTest's print of its parameter (bytes, for a struct).
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        NO_PRETTY_VALUES
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
        DISCOVERY_TIMEOUT 60)
endfunction()
