# Compiles the page's folder, the packaged configuration and the bridge
# script into one C source of embedded resources (run at every build; the
# output is touched only when it changes).
#
#   cmake -DPAGE_DIR=... -DCONFIG_DIR=... -DICON=... -DICON_NAME=... -DBRIDGE=...
#         -DCOMPILER=... -DOUTPUT=... -P embed.cmake
#
#   /odl/page/<path>         every file of the page's folder, compressed
#   /odl/shell/config.json   the packaged configuration (config/odl.json)
#   /odl/shell/<ICON_NAME>   the window icon, drawn by the build (ICON)
#   /odl/shell/<name>        any other file of config/
#   /odl/shell/bridge.js     the page's bridge script

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(add_file alias path compressed)
  xml_escape(alias "${alias}")
  xml_escape(path "${path}")
  string(APPEND xml "    <file alias=\"${alias}\" compressed=\"${compressed}\">${path}</file>\n")
  set(xml "${xml}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${ICON}")
  message(FATAL_ERROR "The window icon is not drawn: ${ICON} is missing")
endif()
if(NOT EXISTS "${PAGE_DIR}/index.html")
  message(FATAL_ERROR "The page is not built: ${PAGE_DIR}/index.html is missing (run scripts/build)")
endif()

set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n")
string(APPEND xml "  <gresource prefix=\"/odl/page\">\n")
file(GLOB_RECURSE page_files LIST_DIRECTORIES false RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT page_files)
foreach(file IN LISTS page_files)
  add_file("${file}" "${PAGE_DIR}/${file}" true)
endforeach()
string(APPEND xml "  </gresource>\n  <gresource prefix=\"/odl/shell\">\n")
file(GLOB config_files LIST_DIRECTORIES false RELATIVE "${CONFIG_DIR}" "${CONFIG_DIR}/*")
list(SORT config_files)
foreach(file IN LISTS config_files)
  if(file STREQUAL "odl.json")
    add_file(config.json "${CONFIG_DIR}/${file}" true)
  else()
    add_file("${file}" "${CONFIG_DIR}/${file}" false)
  endif()
endforeach()
add_file("${ICON_NAME}" "${ICON}" false)
add_file(bridge.js "${BRIDGE}" true)
string(APPEND xml "  </gresource>\n</gresources>\n")

file(WRITE "${OUTPUT}.xml" "${xml}")
execute_process(
  COMMAND "${COMPILER}" --sourcedir=/ --generate-source --c-name=odl_resources
          "--target=${OUTPUT}.tmp" "${OUTPUT}.xml"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed on ${OUTPUT}.xml")
endif()
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
