# Assembles the notes page from web/: index.html with the style sheets of web/styles and the
# script sections of web/script put in place, in file-name order. The sections share one
# strict-mode function, so nothing they declare becomes a global. Deterministic, no network.
# Inputs: WEB_DIR, OUTPUT, DEFAULT_SERVER, APP_PATH.
foreach(input IN ITEMS WEB_DIR OUTPUT DEFAULT_SERVER APP_PATH)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "assemble_page: ${input} is not set")
  endif()
endforeach()

file(READ "${WEB_DIR}/index.html" page)

file(GLOB style_files "${WEB_DIR}/styles/*.css")
list(SORT style_files)
set(styles "")
foreach(file IN LISTS style_files)
  file(READ "${file}" part)
  string(APPEND styles "${part}")
endforeach()

file(GLOB script_files "${WEB_DIR}/script/*.js")
list(SORT script_files)
set(script "(function () {\n\"use strict\";\n")
# A line that holds only a comment is left out: such lines are about a fifth of the page, which
# the program and the browser take in whole at every start. A script line beginning with "//"
# is a comment, since no section has a template literal or a string that spans lines.
foreach(file IN LISTS script_files)
  file(READ "${file}" part)
  string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "" part "${part}")
  string(APPEND script "${part}")
endforeach()
string(APPEND script "})();\n")

# The settings go into a JavaScript string literal and into HTML attribute values.
foreach(setting IN ITEMS DEFAULT_SERVER APP_PATH)
  string(REPLACE "\\" "\\\\" js_value "${${setting}}")
  string(REPLACE "\"" "\\\"" js_value "${js_value}")
  string(REPLACE "@${setting}@" "${js_value}" script "${script}")
  string(REPLACE "&" "&amp;" html_value "${${setting}}")
  string(REPLACE "\"" "&quot;" html_value "${html_value}")
  string(REPLACE "<" "&lt;" html_value "${html_value}")
  string(REPLACE "@${setting}@" "${html_value}" page "${page}")
endforeach()

# A closing script tag inside the script would end it early.
string(TOLOWER "${script}" script_lower)
string(FIND "${script_lower}" "</script" script_end)
if(NOT script_end EQUAL -1)
  message(FATAL_ERROR "assemble_page: a script section contains \"</script\"")
endif()

string(REPLACE "/*@STYLES@*/" "${styles}" page "${page}")
string(REPLACE "/*@SCRIPT@*/" "${script}" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
