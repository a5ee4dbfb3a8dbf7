# Assembles the notes page from web/: index.html with the style sheets of web/styles and the
# script sections of web/script put in place, in file-name order. Deterministic, no network.
# Inputs: WEB_DIR, OUTPUT, DEFAULT_SERVER, APP_PATH.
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
foreach(file IN LISTS script_files)
  file(READ "${file}" part)
  string(APPEND script "${part}")
endforeach()
string(APPEND script "})();\n")
string(REPLACE "@DEFAULT_SERVER@" "${DEFAULT_SERVER}" script "${script}")
string(REPLACE "@APP_PATH@" "${APP_PATH}" script "${script}")

string(REPLACE "/*@STYLES@*/" "${styles}" page "${page}")
string(REPLACE "/*@SCRIPT@*/" "${script}" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
