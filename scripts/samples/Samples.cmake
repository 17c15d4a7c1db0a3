# The sample inputs beside a program: Ghostscript CMYK pages of the bundled
# page, made at build time into <program folder>/Samples and installed with
# the program's resources.
function(prepress_add_samples target)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(stamp ${out}/Samples/TIFF/Input/Sample_p1.tif)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/samples/make-samples.sh
            ${PROJECT_SOURCE_DIR}/scripts/samples/sample-page.ps ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/samples/make-samples.sh
            ${PROJECT_SOURCE_DIR}/scripts/samples/sample-page.ps
    COMMENT "Sample pages for ${target}"
    VERBATIM)
  add_custom_target(${target}_samples DEPENDS ${stamp})
  add_dependencies(${target} ${target}_samples)
  install(DIRECTORY ${out}/Samples DESTINATION ${CMAKE_INSTALL_DATADIR}/viewer)
endfunction()
