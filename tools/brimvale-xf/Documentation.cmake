# The manual page and the bash completion, made at build time from the program's own
# command-line definition, and installed beside it.
find_program(BRIMVALE_HELP2MAN help2man REQUIRED)
set(brimvale_share ${CMAKE_BINARY_DIR}/share)
set(brimvale_manual ${brimvale_share}/man/man1/brimvale-xf.1)
set(brimvale_completion ${brimvale_share}/bash-completion/completions/brimvale-xf)
# Sanitizer builds: no leak report from a program that only prints its help.
set(brimvale_run ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)
add_custom_command(OUTPUT ${brimvale_manual}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${brimvale_share}/man/man1
  COMMAND ${brimvale_run} bash ${CMAKE_CURRENT_SOURCE_DIR}/make-manual.sh
          $<TARGET_FILE:brimvale-xf> ${brimvale_manual}
  DEPENDS brimvale-xf ${CMAKE_CURRENT_SOURCE_DIR}/make-manual.sh
  COMMENT "Writing the brimvale-xf manual page"
  VERBATIM)
add_custom_command(OUTPUT ${brimvale_completion}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${brimvale_share}/bash-completion/completions
  COMMAND ${brimvale_run} sh -c "\"$0\" completion > \"$1\"" $<TARGET_FILE:brimvale-xf>
          ${brimvale_completion}
  DEPENDS brimvale-xf
  COMMENT "Writing the brimvale-xf bash completion"
  VERBATIM)
add_custom_target(brimvale-xf-documentation ALL DEPENDS ${brimvale_manual} ${brimvale_completion})
install(FILES ${brimvale_manual} DESTINATION share/man/man1 COMPONENT program)
install(FILES ${brimvale_completion} DESTINATION share/bash-completion/completions COMPONENT program)
