# The sources of qx84r_core, the Qt-free core (table, command set, file codec,
# transfers). Included by src/CMakeLists.txt and by fuzz/CMakeLists.txt, so a
# source added here reaches the library and the fuzz targets alike.
# Defines QX84R_CORE_SOURCES (absolute paths) and QX84R_CORE_INCLUDE_DIR.
set(QX84R_CORE_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QX84R_CORE_SOURCES
  table/ChannelTable.cpp table/ChannelTable.h
  table/CellProblem.cpp table/CellProblem.h
  table/CellRule.cpp table/CellRule.h
  table/CellOrder.cpp table/CellOrder.h
  link/ControllerProtocol.cpp link/ControllerProtocol.h link/Link.h
  files/ParameterFile.cpp files/ParameterFile.h
  transfer/ReadSequence.cpp transfer/ReadSequence.h
  transfer/WriteSequence.cpp transfer/WriteSequence.h)
list(TRANSFORM QX84R_CORE_SOURCES PREPEND ${QX84R_CORE_INCLUDE_DIR}/)
