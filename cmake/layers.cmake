# Common flags and the layer rules.
#
# Every layer is included as "<layer>/<file>.h". Each library publishes an include
# root that holds only a link to its own folder, so a header of a higher layer is
# simply not on the include path of a lower one: an upward include fails to build.

set(TOVIX_WARNINGS -Wall -Wextra)
if(TOVIX_WERROR)
  list(APPEND TOVIX_WARNINGS -Werror)
endif()

# The codec is defined to the bit in integer and IEEE double arithmetic: no
# contraction into fused multiply-adds, no fast-math reordering.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(TOVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# libFuzzer steers by the edges it sees, and the faults live in the libraries: all
# code is instrumented, while only the fuzz targets link the fuzzer's own main.
if(TOVIX_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/coverage_ignore.txt)
endif()

function(tovix_include_root target layer scope)
  set(root "${CMAKE_BINARY_DIR}/include/${layer}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${layer}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()

# tovix_layer(<name> DEPENDS <lower layers...>): a static library of every .cpp in
# the folder (sub-folders included), linking only the layers below it. Program
# entries (<program>_main.cpp) stay out of it.
function(tovix_layer name)
  cmake_parse_arguments(L "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/[a-z0-9_]+_main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_compile_options(${name} PRIVATE ${TOVIX_WARNINGS})
    tovix_include_root(${name} ${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  else() # a layer with nothing built yet
    add_library(${name} INTERFACE)
    tovix_include_root(${name} ${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
endfunction()
