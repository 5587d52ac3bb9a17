# DZ_SANITIZE="address;undefined" or "thread" builds every target of the project with those
# sanitizers. Undefined behaviour is fatal, so a test that trips it fails.
#
# DZ_FUZZ=ON (clang only) also builds the fuzz targets in fuzz/: every target of the project then
# carries libFuzzer's coverage instrumentation and AddressSanitizer with UndefinedBehaviourSanitizer
# (added to DZ_SANITIZE when missing), so the tests of the same build run under them as well.
if(DZ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DZ_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if("thread" IN_LIST DZ_SANITIZE)
    message(FATAL_ERROR "DZ_FUZZ runs under AddressSanitizer, which cannot be combined with thread")
  endif()
endif()

function(dz_apply_sanitizers target)
  set(_sanitizers ${DZ_SANITIZE})
  if(DZ_FUZZ)
    list(APPEND _sanitizers address undefined fuzzer-no-link)
    list(REMOVE_DUPLICATES _sanitizers)
  endif()
  if(NOT _sanitizers)
    return()
  endif()
  set(_flags "")
  foreach(_s IN LISTS _sanitizers)
    list(APPEND _flags "-fsanitize=${_s}")
  endforeach()
  if("undefined" IN_LIST _sanitizers)
    list(APPEND _flags "-fno-sanitize-recover=undefined")
  endif()
  list(APPEND _flags "-fno-omit-frame-pointer")
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} INTERFACE ${_flags})
    target_link_options(${target} INTERFACE ${_flags})
  else()
    target_compile_options(${target} PRIVATE ${_flags})
    target_link_options(${target} PUBLIC ${_flags})
  endif()
  # clang leaves the sanitizer runtimes out of a plug-in module: the sanitized executable that
  # loads it provides them, so the module's link must allow their symbols to stay undefined.
  if(_type MATCHES "^(MODULE|SHARED)_LIBRARY$" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_link_options(${target} PRIVATE -Wl,-z,undefs)
  endif()
endfunction()
