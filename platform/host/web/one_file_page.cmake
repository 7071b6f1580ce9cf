# Makes the one-file page: index.html with the worker's script, tav.js, inside it as a
# text the page starts the worker from, after the loader that hands that script the
# module, compressed, from inside the page.
#
#   cmake -DPAGE=index.html -DLOADER=one_file_loader.js -DSCRIPT=tav.js -DMODULE=tav.wasm
#         -DOUTPUT=tav.html -P one_file_page.cmake
cmake_policy(VERSION 3.25)
file(READ ${PAGE} page)
file(READ ${LOADER} loader)
file(READ ${SCRIPT} script)
# Before the page's own script, which looks for it.
set(tag "<body>\n")
string(FIND "${page}" "${tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} no longer starts its body with ${tag}")
endif()

execute_process(COMMAND gzip -9 -n -c ${MODULE} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND base64 -w 0 ${OUTPUT}.gz OUTPUT_VARIABLE packed RESULT_VARIABLE failed)
endif()
file(REMOVE ${OUTPUT}.gz)
if(failed)
  message(FATAL_ERROR "cannot compress ${MODULE} (gzip and base64 are needed)")
endif()
string(REPLACE "@MODULE@" "${packed}" loader "${loader}")

# Inside a script element, "</script" would end it wherever it stood.
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "${tag}" "${tag}<script id=\"program\" type=\"text/plain\">\n${loader}\n${script}\n</script>\n"
       page "${page}")
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
