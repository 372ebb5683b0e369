# Debian's source of a library the cross builds compile, unpacked and
# checked by tools/debian-source.sh into build/PACKAGE-source (or the cache
# variable VARIABLE names); VARIABLE is set to that folder.
function(wendrik_debian_source package variable)
  set(${variable} ${PROJECT_SOURCE_DIR}/build/${package}-source CACHE PATH
      "Where tools/debian-source.sh unpacks Debian's source of ${package}")
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/debian-source.sh ${package} ${${variable}}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${package}'s source is missing: tools/debian-source.sh failed")
  endif()
endfunction()
