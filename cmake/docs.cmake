# What surrounds the tool: its manual pages, built from scdoc sources into
# ${CMAKE_BINARY_DIR}/man/ as part of `all`, and the shell completions, with
# the install rules of both. Included from CMakeLists.txt after
# include(GNUInstallDirs).

find_program(SCDOC scdoc REQUIRED)

set(TESSALOOM_MAN_DIR ${CMAKE_BINARY_DIR}/man)
# Every page; the tests depend on it so they always see the pages built.
add_custom_target(man ALL)

# tessaloom_man_page(<source> [DEPENDS <file>...]): <source> is
# <page>.<section>.scd, relative to the source tree or absolute (a page
# generated at build time names the files it is made from in DEPENDS). The
# page becomes ${TESSALOOM_MAN_DIR}/<page>.<section> and is installed under
# ${CMAKE_INSTALL_MANDIR}/man<section>.
function(tessaloom_man_page source)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  get_filename_component(file ${source} NAME)
  if(NOT file MATCHES "^(.+)\\.([1-9])\\.scd$")
    message(FATAL_ERROR "a manual page's source is named <page>.<section>.scd: ${source}")
  endif()
  set(page ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  set(section ${CMAKE_MATCH_2})
  set(out ${TESSALOOM_MAN_DIR}/${page})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALOOM_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC} -DIN=${source} -DOUT=${out}
            -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${source} ${arg_DEPENDS} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Manual page ${page}")
  add_custom_target(man-${page} DEPENDS ${out})
  add_dependencies(man man-${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

tessaloom_man_page(doc/tessaloom.1.scd)

# Each shell's completion goes where that shell looks for what packages
# install.
install(FILES completions/tessaloom.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tessaloom)
install(FILES completions/_tessaloom DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completions/tessaloom.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
