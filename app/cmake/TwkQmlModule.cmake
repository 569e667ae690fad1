# One QML module per subsystem, each a static library folded whole into libApp.so.
# The module registers its types when libApp.so loads (Qt's generated module
# registration), so no plugin is needed and no import path outside the resources.
# Every module's build output sits under one root so that the QML compiler and
# qmllint resolve the modules' imports of one another.
set(TWK_APP_QML_DIR "${CMAKE_BINARY_DIR}/app/qml" CACHE INTERNAL "Build output of App's QML modules")

# Modules link one another plainly, for their headers, definitions and Qt's
# type information; libApp.so alone folds each in whole (its type registration
# and resources are only referenced from static initialisers).
function(twk_fold_qml_module consumer module)
  target_link_libraries(${consumer} PRIVATE ${module})
  set_property(TARGET ${consumer} PROPERTY LINK_LIBRARY_OVERRIDE_${module} WHOLE_ARCHIVE)
endfunction()

#   twk_add_qml_module(<target> URI <uri> [qt_add_qml_module arguments...])
function(twk_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "")
  cmake_parse_arguments(PARSE_ARGV 1 src "" "" "SOURCES")
  string(REPLACE "." "/" target_path "${arg_URI}")
  qt_add_library(${target} STATIC)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY "${TWK_APP_QML_DIR}/${target_path}"
    IMPORT_PATH "${TWK_APP_QML_DIR}"
    NO_PLUGIN
    ${arg_UNPARSED_ARGUMENTS})
  # Qt's generated type registration includes each header by its bare file
  # name, so every folder that holds a header is on the module's private path.
  set(header_dirs "")
  foreach(file IN LISTS src_SOURCES)
    if(file MATCHES "\\.h$")
      get_filename_component(dir "${CMAKE_CURRENT_SOURCE_DIR}/${file}" DIRECTORY)
      list(APPEND header_dirs "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${target} PRIVATE ${header_dirs})
  set_property(GLOBAL APPEND PROPERTY TWK_APP_QML_MODULES ${target})
endfunction()

# A feature folder (account, sessions, setup): its QML module on top of the
# foundation, and its tests. The folder's own routes, screens and tests are all
# a new screen needs; nothing central lists them.
#
#   twk_add_feature_module(<target> URI <uri>
#     [SOURCES ...] [QML_FILES ...] [RESOURCES ...] [LIBRARIES ...] [TESTS ...])
#
# TESTS are the feature's test sources (under its tests/ folder); they build
# into <target>_tests, linked with App and the shared test support.
function(twk_add_feature_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "SOURCES;QML_FILES;RESOURCES;LIBRARIES;TESTS")
  set(module_args "")
  foreach(kind SOURCES QML_FILES RESOURCES)
    if(arg_${kind})
      list(APPEND module_args ${kind} ${arg_${kind}})
    endif()
  endforeach()
  twk_add_qml_module(${target} URI ${arg_URI}
    IMPORTS Tarnwick.Foundation Tarnwick.Look
    ${module_args})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC TwkFoundation)
  if(arg_LIBRARIES)
    target_link_libraries(${target} PUBLIC ${arg_LIBRARIES})
  endif()
  if(arg_TESTS AND (BUILD_TESTING OR NOT DEFINED BUILD_TESTING))
    twk_add_app_tests(${target}_tests ${arg_TESTS})
    foreach(lib IN LISTS arg_LIBRARIES)
      # Another feature module is already folded into libApp.so: a second,
      # static copy in the test would run its registrations twice.
      if(TARGET ${lib})
        get_target_property(lib_uri ${lib} QT_QML_MODULE_URI)
      else()
        set(lib_uri "lib_uri-NOTFOUND")
      endif()
      if(lib_uri)
        target_include_directories(${target}_tests PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target}_tests PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
      else()
        target_link_libraries(${target}_tests PRIVATE ${lib})
      endif()
    endforeach()
  endif()
endfunction()

# A test executable of App: GoogleTest, the shared support (fake HTTP server,
# QML harness, the main that sets up fonts), run under the offscreen platform.
function(twk_add_app_tests target)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE App TwkAppTestSupport Qt6::Test GTest::gtest)
  gtest_discover_tests(${target}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
