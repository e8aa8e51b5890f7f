# Each folder's sources are found by pattern so that adding a module is adding its files.
# Conventions:
#   foo.cc / foo.h        portable module
#   foo_linux.cc          Linux layer of a facility (left out on macOS)
#   foo_mac.cc / .mm      macOS layer of a facility (left out on Linux)
#   foo_test.cc           GoogleTest file, linked into the folder's test program
#   main.cc               the program's entry point
function(druvo_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cc)
  set(result "")
  foreach(f ${all})
    get_filename_component(name ${f} NAME)
    if(name MATCHES "_test\\.cc$" OR name STREQUAL "main.cc")
      continue()
    endif()
    if(APPLE AND name MATCHES "_linux\\.cc$")
      continue()
    endif()
    if(NOT APPLE AND name MATCHES "_mac\\.cc$")
      continue()
    endif()
    list(APPEND result ${f})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(druvo_tests out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cc)
  set(${out} ${all} PARENT_SCOPE)
endfunction()
