# The one version of the build: the project's version, and where the sources
# are a git checkout, how far HEAD is from the release tag v<version>:
#   0.1.0                 at the tag itself (or without git)
#   0.1.0+git12.gabc1234  12 commits after the tag, at commit abc1234
#   0.1.0~git70.gabc1234  while there is no tag yet: commit 70 since the first,
#                         on the way to 0.1.0 (Debian sorts "~" before the release)
# Every program prints it with --version and the package carries it. The
# build configures itself again when HEAD moves, so it never goes stale.
#
# Sets QUENVAR_VERSION and QUENVAR_SOURCE_DATE_EPOCH (the commit's time, for
# dates in generated files; empty without git).

set(QUENVAR_VERSION ${PROJECT_VERSION})
set(QUENVAR_SOURCE_DATE_EPOCH "")

# Only the sources' own checkout counts, not one they were unpacked into.
set(_git OFF)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _result ERROR_QUIET)
  if(_result EQUAL 0)
    file(REAL_PATH "${_top}" _top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" _source)
    if(_top STREQUAL _source)
      execute_process(
        COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE _hash OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _result ERROR_QUIET)
      if(_result EQUAL 0)
        set(_git ON)
      endif()
    endif()
  endif()
endif()

if(_git)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v${PROJECT_VERSION}" HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _describe OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _result ERROR_QUIET)
  set(_separator "+")
  if(_result EQUAL 0 AND _describe MATCHES "-([0-9]+)-g[0-9a-f]+$")
    set(_distance ${CMAKE_MATCH_1})
  else()
    set(_separator "~")
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _distance OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT _distance STREQUAL "0")
    set(QUENVAR_VERSION "${PROJECT_VERSION}${_separator}git${_distance}.g${_hash}")
  endif()

  execute_process(
    COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE QUENVAR_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

  # Configure again when HEAD moves (a commit, a checkout) or tags are packed.
  foreach(_ref HEAD logs/HEAD packed-refs)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${_ref}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_path AND EXISTS "${_path}" AND NOT IS_DIRECTORY "${_path}")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_path}")
    endif()
  endforeach()
endif()

message(STATUS "Quenvar version ${QUENVAR_VERSION}")
