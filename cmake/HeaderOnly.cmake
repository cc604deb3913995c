# Header-only libraries from Debian's packages: found through their CMake
# packages on Linux. A cross build looks for packages in its own root only,
# and the build machine's /usr/include must never come before the target's
# own headers, so there a folder of the build tree gets a link to the
# library's header folder alone (e.g. nlohmann/ -> /usr/include/nlohmann):
# the headers are plain C++, the same for every target.
#   qx84r_header_only(TARGET PACKAGE HEADER)
# defines TARGET (e.g. qx84r::json) as an interface library; HEADER is the
# path the code includes, its first folder the one linked.
function(qx84r_header_only target package header)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${package} QUIET CONFIG)
    if(${package}_FOUND AND TARGET ${package}::${package})
      target_link_libraries(${target} INTERFACE ${package}::${package})
      return()
    endif()
  endif()
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} not found: install Debian's package for ${package}")
  endif()
  string(REGEX REPLACE "/.*" "" folder "${header}")
  set(include ${CMAKE_BINARY_DIR}/header-only/${package})
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK /usr/include/${folder} ${include}/${folder} SYMBOLIC)
  # -isystem: warnings in these headers are not ours to mend.
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
