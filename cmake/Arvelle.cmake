# One static library per subsystem: every .cpp in its folder, Qt Core/Network only.
# Widgets belong to src/app alone; an include of them anywhere else stops the configure.
function(arvelle_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(f IN LISTS sources headers)
    file(STRINGS ${f} widgets REGEX "#include[ \t]*<(QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QMessageBox|QSystemTrayIcon)")
    if(widgets)
      message(FATAL_ERROR "${f}: Qt Widgets may only be used under src/app")
    endif()
  endforeach()
  add_library(arvelle_${name} STATIC ${sources} ${headers})
  target_include_directories(arvelle_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(arvelle_${name} PUBLIC Qt6::Core ${ARG_DEPENDS})
  target_compile_definitions(arvelle_${name} PUBLIC QT_NO_KEYWORDS)
endfunction()

# One GoogleTest executable per subsystem folder under tests/: every *_test.cpp in it.
# CTest names are <subsystem>.<Suite>.<Case>; a parameterized case carries the name
# its table gives it, never gtest's dump of the parameter (which holds pointers).
function(arvelle_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE arvelle_testsupport ${ARG_DEPENDS} GTest::gtest Qt6::Test)
  gtest_discover_tests(test_${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ARVELLE_SOURCE_DIR=${PROJECT_SOURCE_DIR};ARVELLE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               TIMEOUT 300)
endfunction()
