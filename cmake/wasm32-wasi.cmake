# Toolchain for the WebAssembly module: Debian's clang and lld with wasi-libc and the wasm32 builds
# of compiler-rt and libc++ (headers only: the core needs no C++ runtime).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(WTCORE_WASM ON CACHE BOOL "Build the WebAssembly module only" FORCE)
