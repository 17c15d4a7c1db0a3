# The screen threshold files beside a program: "AM.scn" and "FM.scn", made by
# screen-files at build time into <program folder>/Data and installed with
# the program's resources.
function(prepress_add_screens target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/Data)
  add_custom_command(
    OUTPUT ${out}/AM.scn ${out}/FM.scn
    COMMAND screen-files ${out}
    DEPENDS screen-files
    COMMENT "Screen threshold files for ${target}"
    VERBATIM)
  add_custom_target(${target}_screens DEPENDS ${out}/AM.scn ${out}/FM.scn)
  add_dependencies(${target} ${target}_screens)
  install(FILES ${out}/AM.scn ${out}/FM.scn DESTINATION ${CMAKE_INSTALL_DATADIR}/viewer/Data)
endfunction()
