# The WebAssembly module (preset `wasm`): the page library and the core's workers, as the page
# library's shared object holds them, linked as a WASI reactor with no entry point. Its exports are
# the reentrant wtpage_* functions (pointer and length in, an owned result out) and the allocator
# the JavaScript side fills input blocks with. Nothing else of the project is built for this target.
option(WTCORE_WASM_SIMD "Use 128-bit WebAssembly SIMD in the scanners" ON)
option(WTCORE_WASM_TO_PACKAGE "Copy the module beside bindings/js/index.js" ON)

set(WT_WASM_EXPORTS
  wtpage_version wtpage_options_init wtpage_render
  wtpage_core_html wtpage_core_links_json wtpage_core_headings_json wtpage_free
  malloc free)

add_executable(wtcore_wasm
  $<TARGET_OBJECTS:wtcore_workers> $<TARGET_OBJECTS:wtpage_objects>
  $<$<BOOL:${WTCORE_WASM_SIMD}>:bindings/js/native/wasm_simd_string.c>)
set_target_properties(wtcore_wasm PROPERTIES OUTPUT_NAME veltrane-wikitext SUFFIX .wasm)
wt_set_warnings(wtcore_wasm)
foreach(_wt_target wtcore_workers wtpage_objects wtcore_wasm)
  target_compile_options(${_wt_target} PRIVATE
    # Lengths are uint64_t in the core and size_t is 32 bits here; every narrowed value counts
    # bytes of one object in memory, so it fits.
    -Wno-shorten-64-to-32
    $<$<BOOL:${WTCORE_WASM_SIMD}>:-msimd128> -mbulk-memory -msign-ext)
endforeach()
# The core's exports unit, with its process-wide result slots, stays out of the module.
set_target_properties(wtcore_objects PROPERTIES EXCLUDE_FROM_ALL ON)
list(TRANSFORM WT_WASM_EXPORTS PREPEND "-Wl,--export=" OUTPUT_VARIABLE _wt_export_flags)
target_link_options(wtcore_wasm PRIVATE -mexec-model=reactor -Wl,--strip-all -Wl,--gc-sections
  ${_wt_export_flags})

# The package loads the module from beside its index.js; the copy is ignored by git.
if(WTCORE_WASM_TO_PACKAGE)
  set(_wt_package_copy ${CMAKE_CURRENT_SOURCE_DIR}/bindings/js/veltrane-wikitext.wasm)
  add_custom_command(OUTPUT ${_wt_package_copy}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:wtcore_wasm> ${_wt_package_copy}
    DEPENDS wtcore_wasm)
  add_custom_target(wtcore_wasm_package ALL DEPENDS ${_wt_package_copy})
endif()
