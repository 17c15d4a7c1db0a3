# The automatic moc steps run moc through cmake/moc-without-includes.sh.in.
# Given the include paths, moc reads every header a file includes, Qt's
# included: 10 to 20 s of processor time for a file that includes Qt Widgets
# or Qt Test, about 970 CPU-s for the 111 moc steps of the test build (93
# CPU-s without them, measured one after the other on the same files and load). What moc
# writes for our classes comes from the file itself; the one difference, in 5
# of the 114 files, is an include of QTextCursor that Qt's own text widget
# headers ask moc to add for their properties, which our classes do not use.
option(PREPRESS_MOC_WITHOUT_INCLUDES "Run the automatic moc steps without include paths" ON)

function(prepress_collect_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    prepress_collect_targets(sub_targets ${sub})
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Call once, at the end of the top-level CMakeLists.txt.
function(prepress_moc_without_includes)
  if(NOT PREPRESS_MOC_WITHOUT_INCLUDES OR NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(PREPRESS_REAL_MOC Qt6::moc IMPORTED_LOCATION)
  if(NOT PREPRESS_REAL_MOC)
    get_target_property(configs Qt6::moc IMPORTED_CONFIGURATIONS)
    list(GET configs 0 config)
    get_target_property(PREPRESS_REAL_MOC Qt6::moc IMPORTED_LOCATION_${config})
  endif()
  set(wrapper ${PROJECT_BINARY_DIR}/moc-without-includes.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-without-includes.sh.in ${wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  prepress_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()
