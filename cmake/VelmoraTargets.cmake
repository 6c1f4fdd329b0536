# Build rules every target shares, and the one way a folder shows its headers to the targets that link it.

# Warnings and sanitizers: every target links this, so the choice is made once.
add_library(velmora_build_flags INTERFACE)
target_compile_options(velmora_build_flags INTERFACE -Wall -Wextra)
if(VELMORA_WERROR)
  target_compile_options(velmora_build_flags INTERFACE -Werror)
endif()
if(VELMORA_SANITIZE)
  target_compile_options(velmora_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(VELMORA_FUZZ)
  # Coverage for the fuzzer in every library it links; the fuzz target itself adds the fuzzer's main.
  target_compile_options(velmora_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(velmora_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# Makes the named headers of the calling folder reachable as "<folder>/<header>" for TARGET and
# whatever links it, and no other header: an include across folders builds only along a stated link.
function(velmora_public_headers target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
