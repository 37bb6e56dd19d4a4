# The Debian package: `cpack -G DEB` in a build configured for /usr, with
# the command in /usr/games as Debian's games have it, makes
# nebula-run_VERSION_amd64.deb (scripts/package does it all from a clean
# clone, with Debian's build flags).
set(PC_DEBIAN ${CMAKE_CURRENT_SOURCE_DIR}/debian)
set(PC_PACKAGE_MAINTAINER "Nebula Run maintainers <maintainers@nebula-run.invalid>" CACHE STRING
    "The package's Maintainer field")

# The changelog's newest entry is the version being packaged.
file(STRINGS ${PC_DEBIAN}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^nebula-run \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "apps/debian/changelog's newest entry is not version ${PROJECT_VERSION}: ${newest}")
endif()
set(PC_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PC_CHANGELOG}
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${PC_DEBIAN}/changelog ${PC_CHANGELOG}
  DEPENDS ${PC_DEBIAN}/changelog VERBATIM)
add_custom_target(nebula_changelog ALL DEPENDS ${PC_CHANGELOG})
install(FILES ${PC_DEBIAN}/copyright ${PC_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nebula-run)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nebula-run)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PC_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install steps see the real prefix (/usr), as a plain install does.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PC_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# General MIDI needs a soundfont; the FM driver plays without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack indents the long description itself and writes an empty line as
# Debian's " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "side-view space shooter on a small DOS PC of its own
A side-view space shooter for a DOS PC with VGA graphics, a mouse and a
sound card, together with the PC it runs on: a small stand-in for DOS, the
BIOS, VGA, the keyboard, the mouse driver, the sound card and its resident
MIDI driver. Everything happens in one window, steered with the mouse.

The music plays through General MIDI on FluidSynth or on the sound card's
emulated FM chip. The set-up program (nebula-run setup) chooses the ship,
the difficulty, the stars, the music and the driver.")
include(CPack)
