# qx84r_layer_headers(TARGET [PUBLIC|PRIVATE]): the sources of TARGET, and
# (PUBLIC, the default) whatever links it, include the headers of the folder
# TARGET is defined in as "FOLDER/File.h", and through it no other folder of
# src/: its include root is a folder of the build that holds only a link to
# this one. A folder that includes another's headers so has to link that
# folder's library (tools/check-layers.sh holds the table of them).
function(qx84r_layer_headers target)
  set(scope PUBLIC)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()
