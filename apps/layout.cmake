# cmake -DPC=<pc executable> -DGAME_DIR=<dir> -DOPTIONS_SOURCE=<file> -P layout.cmake
# Program files are stamped copies of the executable; options.dat follows
# the safe-rebuild rule of layout_options.cmake.
file(MAKE_DIRECTORY ${GAME_DIR})
set(programs starter:starter menu:menu.jod sbmidchk:sbmidchk.exe sbmidi:sbmidi.exe sb122old:sb122old.exe setup:setup)
foreach(entry ${programs})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 id)
  list(GET entry 1 name)
  set(fresh ${GAME_DIR}/.${name}.new)
  execute_process(COMMAND ${PC} --stamp-program ${id} ${fresh} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot stamp ${name} (${rc})")
  endif()
  # Renamed into place, never written over: a copy may be running.
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${fresh} ${GAME_DIR}/${name}
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs EQUAL 0)
    file(REMOVE ${fresh})
  else()
    file(CHMOD ${fresh} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(RENAME ${fresh} ${GAME_DIR}/${name})
  endif()
endforeach()
# A music-off start leaves the game as menu.exe; that copy is of an earlier
# build, so the next start must find the new menu.jod instead.
file(REMOVE ${GAME_DIR}/menu.exe)
include(${CMAKE_CURRENT_LIST_DIR}/layout_options.cmake)
