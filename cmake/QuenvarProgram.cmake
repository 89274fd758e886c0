# quenvar_program(<target> "<what it is, for the manual page's NAME line>")
#
# Makes <target> one of the programs of the package: it is installed into the
# binary folder, gets the build's version (QUENVAR_VERSION, for --version) and
# a manual page made from its own --help by help2man, compressed and installed
# into section 1. The sections packaging/man/<target>.h2m holds (the files the
# program writes, examples, see also) are added to the page; the checks in
# tests/packaging want them. The programs are listed in the global property
# QUENVAR_PROGRAMS: the package checks, the metadata and the bash completion
# cover each of them.

find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(quenvar_program target description)
  target_compile_definitions(${target} PRIVATE QUENVAR_VERSION="${QUENVAR_VERSION}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY QUENVAR_PROGRAMS ${target})

  set(include ${PROJECT_SOURCE_DIR}/packaging/man/${target}.h2m)
  set(include_option)
  if(EXISTS ${include})
    set(include_option --include=${include})
  else()
    message(WARNING "${include} is missing: the manual page of ${target} has only its --help")
    set(include)
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  set(date_env)
  if(QUENVAR_SOURCE_DATE_EPOCH)
    set(date_env SOURCE_DATE_EPOCH=${QUENVAR_SOURCE_DATE_EPOCH})
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${date_env}
            ${HELP2MAN_EXECUTABLE} --no-info --section=1 --name=${description}
            ${include_option} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
    DEPENDS ${target} ${include}
    COMMENT "Manual page ${target}(1)"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
