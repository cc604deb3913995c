# Header-only libraries from Debian's packages.
#   qx84r_header_only(TARGET HEADER [PACKAGE NAME])
# defines TARGET (e.g. qx84r::json) as an interface library for code that
# includes HEADER (e.g. nlohmann/json.hpp). With PACKAGE, a native build
# takes the library's own CMake package. Otherwise, and in a cross build
# (which looks for packages in its own root only, and where the build
# machine's /usr/include must never come before the target's own headers),
# a folder of the build tree gets a link to the header's folder alone
# (nlohmann/ -> /usr/include/nlohmann): the headers are plain C++, the same
# for every target.
function(qx84r_header_only target header)
  cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(ARG_PACKAGE AND NOT CMAKE_CROSSCOMPILING)
    find_package(${ARG_PACKAGE} QUIET CONFIG)
    if(${ARG_PACKAGE}_FOUND AND TARGET ${ARG_PACKAGE}::${ARG_PACKAGE})
      target_link_libraries(${target} INTERFACE ${ARG_PACKAGE}::${ARG_PACKAGE})
      return()
    endif()
  endif()
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} not found: install the Debian package that has it (see ./dev)")
  endif()
  string(REGEX REPLACE "/.*" "" folder "${header}")
  string(MAKE_C_IDENTIFIER "${folder}" name)
  set(include ${CMAKE_BINARY_DIR}/header-only/${name})
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK /usr/include/${folder} ${include}/${folder} SYMBOLIC)
  # -isystem: warnings in these headers are not ours to mend.
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
