# The manual page and the bash completion, written at build time by the program from its
# own command-line definition, and installed beside it.
set(brimvale_share ${CMAKE_BINARY_DIR}/share)
set(brimvale_manual ${brimvale_share}/man/man1/brimvale-xf.1)
set(brimvale_completion ${brimvale_share}/bash-completion/completions/brimvale-xf)
# Sanitizer builds: no leak report from a program that only prints.
set(brimvale_run ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)
foreach(page IN ITEMS manual completion)
  set(output ${brimvale_${page}})
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${brimvale_run} sh -c "\"$0\" ${page} > \"$1\"" $<TARGET_FILE:brimvale-xf> ${output}
    DEPENDS brimvale-xf
    COMMENT "Writing the brimvale-xf ${page}"
    VERBATIM)
endforeach()
add_custom_target(brimvale-xf-documentation ALL DEPENDS ${brimvale_manual} ${brimvale_completion})
install(FILES ${brimvale_manual} DESTINATION share/man/man1 COMPONENT program)
install(FILES ${brimvale_completion} DESTINATION share/bash-completion/completions COMPONENT program)
