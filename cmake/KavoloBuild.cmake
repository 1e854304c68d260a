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
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>
  $<$<BOOL:${KAVOLO_WERROR}>:-Werror>)
target_compile_definitions(kavolo_build_flags INTERFACE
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

set(KAVOLO_PCH_QT_CORE
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVector>
  <QtCore/QList> <QtCore/QMap> <QtCore/QJsonObject> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonValue> <QtCore/QDebug> <QtCore/QThread>
  <QtCore/QTimer> <QtCore/QFile> <QtCore/QDir>)
set(KAVOLO_PCH_QT_WIDGETS ${KAVOLO_PCH_QT_CORE}
  <QtGui/QPixmap> <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QLabel>
  <QtWidgets/QPushButton> <QtWidgets/QDialog>)

# kavolo_library(<name> [WIDGETS] SOURCES ... LIBS ...)
# Adds the static library kavolo_<name> with alias kavolo::<name>.
function(kavolo_library name)
  cmake_parse_arguments(KL "WIDGETS;NO_PCH" "" "SOURCES;LIBS;PUBLIC_INCLUDES" ${ARGN})
  add_library(kavolo_${name} STATIC ${KL_SOURCES})
  add_library(kavolo::${name} ALIAS kavolo_${name})
  target_link_libraries(kavolo_${name} PUBLIC kavolo::build_flags ${KL_LIBS})
  if(KL_PUBLIC_INCLUDES)
    target_include_directories(kavolo_${name} PUBLIC ${KL_PUBLIC_INCLUDES})
  else()
    target_include_directories(kavolo_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT KL_NO_PCH)
    if(KL_WIDGETS)
      target_precompile_headers(kavolo_${name} PRIVATE ${KAVOLO_PCH_QT_WIDGETS})
    else()
      target_precompile_headers(kavolo_${name} PRIVATE ${KAVOLO_PCH_QT_CORE})
    endif()
  endif()
endfunction()
