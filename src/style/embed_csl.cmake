# Embeds the CSL styles and locales into the module.
#
# At configure time this reads ${TESSEL_CSL_DIR}/MANIFEST.tsv (one line per
# data file: its comma-separated built-in names, then its path; the header
# line and the other columns are ignored) and writes one C++ source that
# pulls every file in byte for byte with the assembler's .incbin, plus the
# name tables. The files themselves stay where they are: the build reads
# them, the repository never holds a copy. Editing a data file rebuilds the
# source (OBJECT_DEPENDS); editing the manifest reconfigures.
#
# tessel_embed_csl(<output .cpp> <extra style name> <extra style file>)
# sets TESSEL_CSL_DATA_FILES to the embedded files in the caller's scope.

# Appends the .incbin of one data file, between the labels <symbol> and
# <symbol>_end, to asm, their declarations to declarations and the path to
# files, all in the caller's scope.
macro(tessel_embed_file symbol path)
  if("${path}" MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "the CSL data path '${path}' holds a quote or backslash")
  endif()
  string(APPEND asm ".globl ${symbol}\n.hidden ${symbol}\n${symbol}:\n.incbin \"${path}\"\n"
                    ".globl ${symbol}_end\n.hidden ${symbol}_end\n${symbol}_end:\n")
  string(APPEND declarations "TESSEL_CSL_SYMBOL ${symbol}[];\nTESSEL_CSL_SYMBOL ${symbol}_end[];\n")
  list(APPEND files "${path}")
endmacro()

function(tessel_embed_csl output extra_name extra_file)
  cmake_path(ABSOLUTE_PATH TESSEL_CSL_DIR BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" NORMALIZE
             OUTPUT_VARIABLE csl_dir)
  if(NOT IS_DIRECTORY "${csl_dir}")
    message(FATAL_ERROR
      "TESSEL_CSL_DIR is '${csl_dir}', which is not a folder. The module embeds the CSL styles "
      "and locales of that folder (MANIFEST.tsv, styles/, locales/); pass -DTESSEL_CSL_DIR=<folder>.")
  endif()
  set(manifest_path "${csl_dir}/MANIFEST.tsv")
  if(NOT EXISTS "${manifest_path}")
    message(FATAL_ERROR "TESSEL_CSL_DIR '${csl_dir}' has no MANIFEST.tsv")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest_path}")

  # Only the first two columns matter. CMake lists split at ";" and group at
  # square brackets, so those are neutralised in the whole text first; the
  # names and paths are checked afterwards, so nothing they need is lost.
  file(READ "${manifest_path}" manifest)
  string(REPLACE "\r" "" manifest "${manifest}")
  string(REPLACE ";" "," manifest "${manifest}")
  string(REPLACE "[" "(" manifest "${manifest}")
  string(REPLACE "]" ")" manifest "${manifest}")
  string(REPLACE "\n" ";" lines "${manifest}")
  list(POP_FRONT lines)

  set(styles "")   # "<first name>\t<all names>\t<path>"
  set(locales "")  # "<code>\t<path>"
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^\t]+)\t([^\t]+)")
      message(FATAL_ERROR "MANIFEST.tsv: cannot read the line '${line}'")
    endif()
    set(names "${CMAKE_MATCH_1}")
    set(relative "${CMAKE_MATCH_2}")
    set(path "${csl_dir}/${relative}")
    if(NOT names MATCHES "^[^,\"\\\\]+(,[^,\"\\\\]+)*$")
      message(FATAL_ERROR "MANIFEST.tsv: unusable names '${names}'")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "MANIFEST.tsv names '${path}', which does not exist")
    endif()
    string(REGEX REPLACE ",.*" "" first "${names}")
    if(relative MATCHES "^styles/")
      list(APPEND styles "${first}\t${names}\t${path}")
    elseif(relative MATCHES "^locales/")
      list(APPEND locales "${first}\t${path}")
    else()
      message(FATAL_ERROR "MANIFEST.tsv: '${relative}' is neither under styles/ nor under locales/")
    endif()
  endforeach()
  list(APPEND styles "${extra_name}\t${extra_name}\t${extra_file}")
  # Archive order: the byte order of each style's first name and of the
  # locale codes.
  list(SORT styles COMPARE STRING)
  list(SORT locales COMPARE STRING)

  set(asm "")
  set(declarations "")
  set(style_rows "")
  set(name_rows "")  # "<name>\t<style index>"
  set(locale_rows "")
  set(files "")
  set(index 0)
  foreach(entry IN LISTS styles)
    string(REPLACE "\t" ";" fields "${entry}")
    list(GET fields 1 names)
    list(GET fields 2 path)
    set(symbol "tessel_csl_style_${index}")
    tessel_embed_file(${symbol} "${path}")
    string(APPEND style_rows "    {${symbol}, ${symbol}_end, \"${names}\"},\n")
    string(REPLACE "," ";" name_list "${names}")
    foreach(name IN LISTS name_list)
      list(APPEND name_rows "${name}\t${index}")
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  list(LENGTH name_rows name_count)
  list(SORT name_rows COMPARE STRING)
  set(name_table "")
  foreach(row IN LISTS name_rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 style)
    string(APPEND name_table "    {\"${name}\", ${style}},\n")
  endforeach()
  set(index 0)
  foreach(entry IN LISTS locales)
    string(REPLACE "\t" ";" fields "${entry}")
    list(GET fields 0 code)
    list(GET fields 1 path)
    set(symbol "tessel_csl_locale_${index}")
    tessel_embed_file(${symbol} "${path}")
    string(APPEND locale_rows "    {${symbol}, ${symbol}_end, \"${code}\"},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  list(LENGTH styles style_count)
  list(LENGTH locales locale_count)

  string(CONCAT source
    "// Generated by src/style/embed_csl.cmake from ${manifest_path}; do not edit.\n"
    "#include \"style/archive_data.hpp\"\n\n"
    "asm(R\"tessel_csl(\n.pushsection .rodata\n${asm}.popsection\n)tessel_csl\");\n\n"
    "#define TESSEL_CSL_SYMBOL extern \"C\" __attribute__((visibility(\"hidden\"))) const char\n"
    "${declarations}\n"
    "namespace tessel::style::data {\n\n"
    "namespace {\n\n"
    "constinit const EmbeddedStyle styles[${style_count}] = {\n${style_rows}};\n\n"
    "constinit const StyleName style_names[${name_count}] = {\n${name_table}};\n\n"
    "constinit const EmbeddedLocale locales[${locale_count}] = {\n${locale_rows}};\n\n"
    "}  // namespace\n\n"
    "constinit const std::span<const EmbeddedStyle> all_styles{styles};\n"
    "constinit const std::span<const StyleName> all_style_names{style_names};\n"
    "constinit const std::span<const EmbeddedLocale> all_locales{locales};\n\n"
    "}  // namespace tessel::style::data\n")
  # Rewrite the source only when it changes, so a reconfigure rebuilds nothing.
  file(WRITE "${output}.new" "${source}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${files}")
  set(TESSEL_CSL_DATA_FILES "${files}" PARENT_SCOPE)
endfunction()
