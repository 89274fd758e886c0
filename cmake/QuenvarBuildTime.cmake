# What makes the build quicker without changing what it checks.
#
# QUENVAR_LLD (ON): link with lld where the compiler takes -fuse-ld=lld (the
#   Debian package lld, which scripts/setup.sh installs); the compiler's own
#   linker otherwise.
# QUENVAR_LINE_TABLES (OFF): debug information cut down to line tables (-g1):
#   stack traces, the sanitizers' reports and gdb's backtraces keep their files
#   and lines, but variables cannot be printed. Compiles about a third quicker;
#   scripts/test.sh turns it on.
# QUENVAR_PCH (ON): quenvar_precompile_qt(<target>...) compiles the Qt headers
#   every widget source reads once per target; parsing them is most of what a
#   Qt source costs. With TESTS, the test framework's headers too.

option(QUENVAR_LLD "Link with lld where the compiler can" ON)
option(QUENVAR_LINE_TABLES "Debug information: line tables only (-g1)" OFF)
option(QUENVAR_PCH "Precompile the Qt headers of the widget targets" ON)

if(QUENVAR_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUENVAR_HAS_LLD)
  if(QUENVAR_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(QUENVAR_LINE_TABLES)
  # After the build type's -g, so it wins.
  add_compile_options(-g1)
endif()

function(quenvar_precompile_qt)
  cmake_parse_arguments(PARSE_ARGV 0 arg "TESTS" "" "")
  if(NOT QUENVAR_PCH)
    return()
  endif()
  set(headers <memory> <string> <vector> <QApplication> <QLabel> <QString> <QWidget>)
  if(arg_TESTS)
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
