# The arvelle_* libraries that TARGET links, directly or through others, by subsystem name.
function(_arvelle_reach target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
  endwhile()
  set(names)
  foreach(t IN LISTS seen)
    if(t MATCHES "^arvelle_(.+)$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# A file may include another subsystem's headers ("server/HttpClient.h") only when
# its target links that subsystem; otherwise the configure fails. Run once every
# target exists, so the order of the folders does not matter.
function(_arvelle_check_includes target)
  get_target_property(own ${target} ARVELLE_SUBSYSTEM)
  get_target_property(files ${target} ARVELLE_CHECKED_FILES)
  list(REMOVE_ITEM files "")
  _arvelle_reach(${target} reach)
  list(APPEND reach ${own})
  file(GLOB subsystems LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/.*" "\\1" dir "${line}")
      if(dir IN_LIST subsystems AND NOT dir IN_LIST reach)
        message(SEND_ERROR "${f}: includes ${dir}/ but ${target} does not link arvelle_${dir}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(_arvelle_check_includes_later target subsystem files)
  set_target_properties(${target} PROPERTIES ARVELLE_SUBSYSTEM ${subsystem} ARVELLE_CHECKED_FILES "${files}")
  # A deferred call reads its arguments when it runs: give it the name itself.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _arvelle_check_includes [[${target}]])")
endfunction()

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
  _arvelle_check_includes_later(arvelle_${name} ${name} "${sources};${headers}")
endfunction()

# One GoogleTest executable per subsystem folder under tests/: every *_test.cpp in it.
# CTest names are <subsystem>.<Suite>.<Case>; a parameterized case carries the name
# its table gives it, never gtest's dump of the parameter (which holds pointers).
function(arvelle_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  _arvelle_check_includes_later(test_${name} ${name} "${sources};${headers}")
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE arvelle_testsupport ${ARG_DEPENDS} GTest::gtest Qt6::Test)
  gtest_discover_tests(test_${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ARVELLE_SOURCE_DIR=${PROJECT_SOURCE_DIR};ARVELLE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               TIMEOUT 300)
endfunction()
