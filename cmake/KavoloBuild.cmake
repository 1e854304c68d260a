# Shared build settings: compiler cache, warnings, precompiled headers.

find_program(KAVOLO_CCACHE ccache)
if(KAVOLO_CCACHE)
  # Precompiled headers need these sloppiness settings to be cacheable. Paths
  # below the project root are hashed relative to it, and the build folder is
  # left out of the hash, so a fresh clone elsewhere reuses the same cache.
  set(_launcher ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=1"
      ${KAVOLO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

add_library(kavolo_build_flags INTERFACE)
add_library(kavolo::build_flags ALIAS kavolo_build_flags)
target_compile_features(kavolo_build_flags INTERFACE cxx_std_17)
target_compile_options(kavolo_build_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual>
  # A precompiled header the compiler cannot take is said in the build log.
  $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch -Wno-error=invalid-pch>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>
  $<$<BOOL:${KAVOLO_WERROR}>:-Werror>)
target_compile_definitions(kavolo_build_flags INTERFACE
  # SDL's and the thread library's flags define it for part of the tree; defined
  # everywhere, every target can take the same precompiled header.
  _REENTRANT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00
  KAVOLO_VERSION="${PROJECT_VERSION}")

# AddressSanitizer and UndefinedBehaviorSanitizer for the whole tree (./test.sh --sanitize).
# Every report is fatal: no recovery, so a finding fails the test that hit it.
option(KAVOLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KAVOLO_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(kavolo_build_flags INTERFACE ${_san})
  target_link_options(kavolo_build_flags INTERFACE ${_san})
endif()

# Coverage for libFuzzer plus ASan/UBSan on everything the fuzz targets link
# (tests/fuzz/run.sh configures build-fuzz/ with clang and this switch).
option(KAVOLO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KAVOLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KAVOLO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  target_compile_options(kavolo_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kavolo_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# A faster linker where Debian has one: a full build links well over a hundred
# programs against the same static libraries.
foreach(_ld mold lld)
  find_program(KAVOLO_LD_${_ld} NAMES ld.${_ld} ${_ld})
  if(KAVOLO_LD_${_ld})
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${_ld})
    check_cxx_source_compiles("int main() { return 0; }" KAVOLO_HAS_LD_${_ld})
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(KAVOLO_HAS_LD_${_ld})
      target_link_options(kavolo_build_flags INTERFACE -fuse-ld=${_ld})
      message(STATUS "Linking with ${_ld}")
      break()
    endif()
  endif()
endforeach()

# Test code (everything defined below tests/) is compiled with less optimisation
# and without debug information: it is compiled once and run briefly, while the
# product libraries it links keep the shipped flags. Backtraces of a failing test
# still name the product code's lines.
set(KAVOLO_TEST_CODE_FLAGS $<$<CONFIG:RelWithDebInfo>:-O1 -g0>)

# One precompiled header of the Qt modules for the whole tree, built once per kind
# of code and reused by every library and program of that kind: product libraries
# (-fPIC), test libraries (-fPIC, test flags) and test programs (-fPIE, test flags).
# The compiler takes a precompiled header only when these flags match.
set(KAVOLO_PCH_QT
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVector>
  <QtCore/QList> <QtCore/QMap> <QtCore/QJsonObject> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonValue> <QtCore/QDebug> <QtCore/QThread>
  <QtCore/QTimer> <QtCore/QFile> <QtCore/QDir>
  <QtGui/QPixmap> <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QLabel>
  <QtWidgets/QPushButton> <QtWidgets/QDialog>)
set(_pch_source ${CMAKE_BINARY_DIR}/kavolo_pch.cpp)
file(WRITE ${_pch_source} "// The precompiled Qt headers are made from this unit.\n")
set(_pch_main ${CMAKE_BINARY_DIR}/kavolo_pch_main.cpp)
file(WRITE ${_pch_main} "int main() { return 0; }\n")
add_library(kavolo_pch_lib STATIC ${_pch_source})
add_library(kavolo_pch_testlib STATIC ${_pch_source})
add_executable(kavolo_pch_testprogram ${_pch_main})
foreach(_pch kavolo_pch_lib kavolo_pch_testlib kavolo_pch_testprogram)
  target_link_libraries(${_pch} PRIVATE kavolo::build_flags Qt5::Widgets)
  target_precompile_headers(${_pch} PRIVATE ${KAVOLO_PCH_QT})
  set_target_properties(${_pch} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF EXCLUDE_FROM_ALL ON)
endforeach()
target_compile_options(kavolo_pch_testlib PRIVATE ${KAVOLO_TEST_CODE_FLAGS})
target_compile_options(kavolo_pch_testprogram PRIVATE ${KAVOLO_TEST_CODE_FLAGS})
set_target_properties(kavolo_pch_testprogram PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/CMakeFiles)

# Marks every library and program defined in <dir> and below as test code: test
# flags and the matching precompiled header (none for a library made NO_PCH).
function(kavolo_mark_test_code dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS _targets)
    get_target_property(_type ${target} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${KAVOLO_TEST_CODE_FLAGS})
    get_target_property(_no_pch ${target} KAVOLO_NO_PCH)
    if(NOT _no_pch)
      if(_type STREQUAL "EXECUTABLE")
        target_precompile_headers(${target} REUSE_FROM kavolo_pch_testprogram)
      else()
        target_precompile_headers(${target} REUSE_FROM kavolo_pch_testlib)
      endif()
      # The precompiled header's text needs the Qt include paths when it is read.
      target_link_libraries(${target} PRIVATE Qt5::Widgets)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS _subdirs)
    kavolo_mark_test_code(${sub})
  endforeach()
endfunction()

# kavolo_library(<name> [NO_PCH] SOURCES ... LIBS ... [PUBLIC_INCLUDES ...])
# Adds the static library kavolo_<name> with alias kavolo::<name>. Every library
# shares the same precompiled Qt headers unless NO_PCH is given.
# A product library exports the project root, its folder's parent, as its one
# include root: its headers are included with their folder
# ("lesson/videoform.h"). A library of test code exports its own folder, or
# PUBLIC_INCLUDES.
function(kavolo_library name)
  cmake_parse_arguments(KL "NO_PCH" "" "SOURCES;LIBS;PUBLIC_INCLUDES" ${ARGN})
  add_library(kavolo_${name} STATIC ${KL_SOURCES})
  add_library(kavolo::${name} ALIAS kavolo_${name})
  target_link_libraries(kavolo_${name} PUBLIC kavolo::build_flags ${KL_LIBS})
  if(KL_PUBLIC_INCLUDES)
    target_include_directories(kavolo_${name} PUBLIC ${KL_PUBLIC_INCLUDES})
  elseif(KAVOLO_TEST_CODE)
    target_include_directories(kavolo_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    target_include_directories(kavolo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  if(KL_NO_PCH)
    set_target_properties(kavolo_${name} PROPERTIES KAVOLO_NO_PCH ON)
  elseif(NOT KAVOLO_TEST_CODE)
    target_precompile_headers(kavolo_${name} REUSE_FROM kavolo_pch_lib)
    target_link_libraries(kavolo_${name} PRIVATE Qt5::Widgets)
  endif()
endfunction()
