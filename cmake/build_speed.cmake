# What keeps the build short. Measured on two cores: most of an application source's compile
# time is spent parsing Qt's headers, and most of a test source's in generating optimised code
# and full debug information for GoogleTest's macros.
#
# DRUVO_PCH: the Qt and GoogleTest headers are parsed once per target, not once per source.
# Test programs: built with -O1 and line tables only; the code they test keeps the build's own
# flags, and a failing test's report still names the line.
option(DRUVO_PCH "Precompile the Qt and GoogleTest headers" ON)

set(DRUVO_STD_HEADERS <algorithm> <filesystem> <functional> <memory> <optional> <string>
    <string_view> <vector>)
set(DRUVO_QT_HEADERS <QApplication> <QWidget> <QPainter> <QPainterPath> <QMouseEvent> <QTimer>
    <QScrollArea> <QSlider> <QMenu> <QLabel> <QImage> <QPointer> <QFontMetricsF>)
set(DRUVO_GTEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# Precompiles the Qt headers for a target that builds the tray application's sources.
function(druvo_qt_target target)
  if(DRUVO_PCH)
    target_precompile_headers(${target} PRIVATE ${DRUVO_STD_HEADERS} ${DRUVO_QT_HEADERS})
  endif()
endfunction()

# A test program (or test helper library): light code generation, GoogleTest precompiled, and
# Qt too when `WITH_QT` is given.
function(druvo_test_target target)
  cmake_parse_arguments(arg "WITH_QT" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -O1 -g1)
  if(DRUVO_PCH)
    set(headers ${DRUVO_STD_HEADERS} ${DRUVO_GTEST_HEADERS})
    if(arg_WITH_QT)
      list(APPEND headers ${DRUVO_QT_HEADERS})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
