# Prebuilt sherpa-onnx C API and ONNX Runtime, as shipped by the pinned npm package.
set(SHERPA_ONNX_DIR "${CMAKE_SOURCE_DIR}/node_modules/sherpa-onnx-linux-x64" CACHE PATH
    "Folder holding libsherpa-onnx-c-api.so and libonnxruntime.so")
if(NOT EXISTS "${SHERPA_ONNX_DIR}/libsherpa-onnx-c-api.so")
    message(FATAL_ERROR "sherpa-onnx not found in ${SHERPA_ONNX_DIR}; run scripts/deps")
endif()
add_library(sherpa_onnx SHARED IMPORTED GLOBAL)
set_target_properties(sherpa_onnx PROPERTIES
    IMPORTED_LOCATION "${SHERPA_ONNX_DIR}/libsherpa-onnx-c-api.so"
    IMPORTED_NO_SONAME ON)
# Binaries find the libraries through their build RPATH, which CMake fills from the location above.
