# One QML module per subsystem, each a static library folded whole into libApp.so.
# The module registers its types when libApp.so loads (Qt's generated module
# registration), so no plugin is needed and no import path outside the resources.
#
#   twk_add_qml_module(<target> URI <uri> [qt_add_qml_module arguments...])
function(twk_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "")
  string(REPLACE "." "/" target_path "${arg_URI}")
  qt_add_library(${target} STATIC)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/qml/${target_path}"
    NO_PLUGIN
    ${arg_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY TWK_APP_QML_MODULES ${target})
endfunction()
