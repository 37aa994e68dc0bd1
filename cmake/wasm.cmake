# The WebAssembly module (preset `wasm`): the core's units and the JavaScript-facing exports, linked
# as a WASI reactor with no entry point. Nothing else of the project is built for this target.
option(WTCORE_WASM_SIMD "Use 128-bit WebAssembly SIMD in the scanners" ON)
option(WTCORE_WASM_TO_PACKAGE "Copy the module beside bindings/js/index.js" ON)

set(WT_WASM_EXPORTS
  wtcore_version
  wtpage_core_html wtpage_core_links_json wtpage_core_headings_json wtpage_free
  malloc free)

add_executable(wtcore_wasm ${WT_CORE_SOURCES} bindings/js/native/wtpage_core_glue.cpp
  $<$<BOOL:${WTCORE_WASM_SIMD}>:bindings/js/native/wasm_simd_string.c>)
set_target_properties(wtcore_wasm PROPERTIES OUTPUT_NAME veltrane-wikitext SUFFIX .wasm)
target_include_directories(wtcore_wasm PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src
  ${CMAKE_CURRENT_BINARY_DIR}/generated)
wt_set_warnings(wtcore_wasm)
target_compile_options(wtcore_wasm PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics
  # Lengths are uint64_t in the core and size_t is 32 bits here; every narrowed value counts bytes
  # of one object in memory, so it fits.
  -Wno-shorten-64-to-32
  $<$<BOOL:${WTCORE_WASM_SIMD}>:-msimd128> -mbulk-memory -msign-ext)
target_compile_definitions(wtcore_wasm PRIVATE WTCORE_BUILDING_LIBRARY WTPAGE_BUILDING_LIBRARY)
list(TRANSFORM WT_WASM_EXPORTS PREPEND "-Wl,--export=" OUTPUT_VARIABLE _wt_export_flags)
target_link_options(wtcore_wasm PRIVATE -mexec-model=reactor -Wl,--strip-all -Wl,--gc-sections
  ${_wt_export_flags})

# The package loads the module from beside its index.js; the copy is ignored by git.
if(WTCORE_WASM_TO_PACKAGE)
  add_custom_command(TARGET wtcore_wasm POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:wtcore_wasm>
            ${CMAKE_CURRENT_SOURCE_DIR}/bindings/js/veltrane-wikitext.wasm)
endif()
