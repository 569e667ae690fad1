# Fonts come from packages, never from the repository: Outfit from the npm
# registry (fetched once into the build tree), Material Icons from Debian's
# fonts-material-design-icons-iconfont. A missing font only gives a warning;
# at run time the text falls back to the default family.
set(TWK_OUTFIT_PACKAGE "@expo-google-fonts/outfit" CACHE STRING "npm package that ships the Outfit TTF files")
set(TWK_MATERIAL_ICONS_DIR "/usr/share/fonts/truetype/material-design-icons-iconfont" CACHE PATH "Directory of MaterialIcons-Regular.ttf")

function(twk_fetch_outfit out_dir out_files)
  set(stamp "${out_dir}/.fetched")
  if(NOT EXISTS "${stamp}")
    find_program(TWK_NPM npm)
    if(NOT TWK_NPM)
      message(WARNING "npm not found: the Outfit font is not bundled")
      set(${out_files} "" PARENT_SCOPE)
      return()
    endif()
    file(REMOVE_RECURSE "${out_dir}")
    file(MAKE_DIRECTORY "${out_dir}/pack")
    execute_process(
      COMMAND "${TWK_NPM}" pack "${TWK_OUTFIT_PACKAGE}" --silent
      WORKING_DIRECTORY "${out_dir}/pack"
      RESULT_VARIABLE rc OUTPUT_VARIABLE tarball ERROR_VARIABLE err
      OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 120)
    if(NOT rc EQUAL 0 OR tarball STREQUAL "")
      message(WARNING "Could not fetch ${TWK_OUTFIT_PACKAGE} (${rc}): ${err}; the Outfit font is not bundled")
      set(${out_files} "" PARENT_SCOPE)
      return()
    endif()
    file(ARCHIVE_EXTRACT INPUT "${out_dir}/pack/${tarball}" DESTINATION "${out_dir}/pack" PATTERNS "*.ttf")
    file(GLOB_RECURSE ttfs "${out_dir}/pack/*.ttf")
    foreach(ttf IN LISTS ttfs)
      file(COPY "${ttf}" DESTINATION "${out_dir}")
    endforeach()
    file(REMOVE_RECURSE "${out_dir}/pack")
    file(WRITE "${stamp}" "${TWK_OUTFIT_PACKAGE}\n")
  endif()
  file(GLOB files "${out_dir}/Outfit_*.ttf")
  set(${out_files} "${files}" PARENT_SCOPE)
endfunction()

# Copies the fonts into <Contents>/Resources/fonts at build time.
function(twk_stage_fonts target fonts_dir)
  twk_fetch_outfit("${CMAKE_BINARY_DIR}/_deps/outfit" outfit)
  set(all ${outfit})
  if(EXISTS "${TWK_MATERIAL_ICONS_DIR}/MaterialIcons-Regular.ttf")
    list(APPEND all "${TWK_MATERIAL_ICONS_DIR}/MaterialIcons-Regular.ttf")
  else()
    message(WARNING "MaterialIcons-Regular.ttf not found in ${TWK_MATERIAL_ICONS_DIR}: icons fall back")
  endif()
  set(staged "")
  foreach(font IN LISTS all)
    get_filename_component(name "${font}" NAME)
    add_custom_command(OUTPUT "${fonts_dir}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${fonts_dir}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${font}" "${fonts_dir}/${name}"
      DEPENDS "${font}" VERBATIM)
    list(APPEND staged "${fonts_dir}/${name}")
  endforeach()
  add_custom_target(${target} DEPENDS ${staged})
endfunction()
