# What a desktop and a package manager look for: the menu entry, icons of
# every usual size, the AppStream description, the documentation, and a way
# to take a plain `cmake --install` back out.

# The menu entry's command: plain `nebula-run` where the program lands on the
# PATH every login has, else the installed file itself (~/.local/bin is on
# Debian's PATH only from the next login on, and only once it exists).
# Decided at install time, when the prefix is known.
# The manual page, once the build makes one: a nebula-run.6 there is
# installed, compressed, where man looks for it.
set(PC_MAN_PAGE ${CMAKE_BINARY_DIR}/man/nebula-run.6)
set(PC_DESKTOP_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/nebula-run.desktop.in)
set(PC_DESKTOP_STAGE ${CMAKE_CURRENT_BINARY_DIR}/install-desktop/nebula-run.desktop)
install(CODE "set(PC_DESKTOP_SOURCE \"${PC_DESKTOP_SOURCE}\")
              set(PC_DESKTOP_STAGE \"${PC_DESKTOP_STAGE}\")
              set(PC_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
              set(PC_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
              set(PC_MAN_PAGE \"${PC_MAN_PAGE}\")
              set(PC_MANDIR \"${CMAKE_INSTALL_MANDIR}\")")
install(SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/install_desktop.cmake)

# Icons in the hicolor theme, drawn from the ships' sprites.
set(PC_ICON_SIZES 16 24 32 48 64 128 256)
set(PC_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(PC_ICON_SHIPS ${CMAKE_SOURCE_DIR}/assets/sprites/alus6.txt ${CMAKE_SOURCE_DIR}/assets/sprites/alus1.txt)
add_executable(nebula_icon icon.cpp)
target_link_libraries(nebula_icon PRIVATE nebula_datakit nebula_apps_headers)
set(PC_ICON_FILES)
foreach(size ${PC_ICON_SIZES})
  list(APPEND PC_ICON_FILES ${PC_ICON_DIR}/${size}x${size}/apps/nebula-run.png)
endforeach()
add_custom_command(OUTPUT ${PC_ICON_FILES}
  COMMAND nebula_icon ${PC_ICON_DIR} ${PC_ICON_SIZES} -- ${PC_ICON_SHIPS}
  DEPENDS nebula_icon ${PC_ICON_SHIPS}
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(nebula_icon_png ALL DEPENDS ${PC_ICON_FILES})
install(DIRECTORY ${PC_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# AppStream: what software centres show.
set(PC_HOMEPAGE "https://example.org/nebula-run" CACHE STRING
    "The project's web address, for the AppStream file's homepage and screenshot")
# Its id is the homepage's host name reversed (AppStream asks for one that
# names a place the project controls), and it names the file too.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" host "${PC_HOMEPAGE}")
string(REPLACE "." ";" host "${host}")
list(REVERSE host)
list(JOIN host "." PC_APP_ID)
set(PC_APP_ID "${PC_APP_ID}.nebularun")
set(PC_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${PC_APP_ID}.metainfo.xml)
configure_file(nebula-run.metainfo.xml.in ${PC_METAINFO} @ONLY)
install(FILES ${PC_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The documentation, as laid out in the source so that its links hold: the
# README, docs/*.md and the pictures they show.
set(PC_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/nebula-run)
file(GLOB PC_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
set(PC_DOC_IMAGES)
foreach(page ${CMAKE_SOURCE_DIR}/README.md ${PC_DOC_PAGES})
  file(STRINGS ${page} shown REGEX "images/[A-Za-z0-9_.-]+\\.png")
  foreach(line ${shown})
    string(REGEX MATCHALL "images/[A-Za-z0-9_.-]+\\.png" names "${line}")
    list(APPEND PC_DOC_IMAGES ${names})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES PC_DOC_IMAGES)
list(TRANSFORM PC_DOC_IMAGES PREPEND ${CMAKE_SOURCE_DIR}/docs/)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${PC_DOC_DIR})
install(FILES ${PC_DOC_PAGES} DESTINATION ${PC_DOC_DIR}/docs)
install(FILES ${PC_DOC_IMAGES} DESTINATION ${PC_DOC_DIR}/docs/images)

# `cmake --build build --target uninstall` removes what the last install
# into this build's manifest put in place; the players' game directories
# and settings are theirs and stay.
# The manifest lists the files without the DESTDIR they went under, so the
# install keeps that beside it.
install(CODE "file(WRITE \"${CMAKE_BINARY_DIR}/install_destdir.txt\" \"\$ENV{DESTDIR}\")")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DDESTDIR_FILE=${CMAKE_BINARY_DIR}/install_destdir.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/uninstall.cmake
  VERBATIM)
