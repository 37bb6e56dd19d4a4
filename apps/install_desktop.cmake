# Install-time step of desktop.cmake: writes the menu entry for the prefix
# being installed into, and compresses the manual page; file(INSTALL) puts
# both in place so that they are in the manifest.
set(bindir "${CMAKE_INSTALL_PREFIX}/${PC_BINDIR}")
if(bindir MATCHES "^(/usr|/usr/local)?/(bin|games)$")
  set(PC_DESKTOP_EXEC nebula-run)
else()
  set(PC_DESKTOP_EXEC "${bindir}/nebula-run")
  # A path with blanks or other special characters goes in double quotes,
  # with " ` $ and \ escaped by a backslash; the entry's own string escapes
  # then write each backslash twice.
  if(PC_DESKTOP_EXEC MATCHES "[^A-Za-z0-9/._+,=@-]")
    string(REPLACE "\\" "\\\\" PC_DESKTOP_EXEC "${PC_DESKTOP_EXEC}")
    foreach(c "\"" "`" "$")
      string(REPLACE "${c}" "\\${c}" PC_DESKTOP_EXEC "${PC_DESKTOP_EXEC}")
    endforeach()
    string(REPLACE "\\" "\\\\" PC_DESKTOP_EXEC "${PC_DESKTOP_EXEC}")
    set(PC_DESKTOP_EXEC "\"${PC_DESKTOP_EXEC}\"")
  endif()
  string(REPLACE "%" "%%" PC_DESKTOP_EXEC "${PC_DESKTOP_EXEC}")
endif()
configure_file("${PC_DESKTOP_SOURCE}" "${PC_DESKTOP_STAGE}" @ONLY)
# The set-up screen's own entry, beside the game's.
get_filename_component(source_dir "${PC_DESKTOP_SOURCE}" DIRECTORY)
get_filename_component(stage_dir "${PC_DESKTOP_STAGE}" DIRECTORY)
configure_file("${source_dir}/nebula-run-setup.desktop.in" "${stage_dir}/nebula-run-setup.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${PC_DATADIR}/applications" TYPE FILE
     FILES "${PC_DESKTOP_STAGE}" "${stage_dir}/nebula-run-setup.desktop")

# The manual page, when the build made one; gzip -n keeps the file the same
# from build to build.
if(EXISTS "${PC_MAN_PAGE}")
  get_filename_component(stage "${PC_DESKTOP_STAGE}" DIRECTORY)
  execute_process(COMMAND gzip -9 -n -c "${PC_MAN_PAGE}" OUTPUT_FILE "${stage}/nebula-run.6.gz" RESULT_VARIABLE packed)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "cannot compress ${PC_MAN_PAGE}")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${PC_MANDIR}/man6" TYPE FILE FILES "${stage}/nebula-run.6.gz")
endif()
