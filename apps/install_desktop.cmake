# Install-time step of desktop.cmake: writes the menu entry for the prefix
# being installed into and installs it (so that it is in the manifest).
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
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${PC_DATADIR}/applications" TYPE FILE FILES "${PC_DESKTOP_STAGE}")
