# Prebuilt sherpa-onnx C API and ONNX Runtime, as shipped by the pinned npm package.
set(SHERPA_ONNX_DIR "${CMAKE_SOURCE_DIR}/node_modules/sherpa-onnx-linux-x64" CACHE PATH
    "Folder holding libsherpa-onnx-c-api.so and libonnxruntime.so")
foreach(lib libsherpa-onnx-c-api.so libonnxruntime.so)
    if(NOT EXISTS "${SHERPA_ONNX_DIR}/${lib}")
        message(FATAL_ERROR "sherpa-onnx: ${lib} not found in ${SHERPA_ONNX_DIR}; run scripts/deps")
    endif()
endforeach()

# src/recognition/sherpa/sherpaonnxapi.h mirrors this version's struct layouts; another version
# would be read with the wrong layout, silently.
set(SHERPA_ONNX_EXPECTED_VERSION 1.13.4)
file(READ "${SHERPA_ONNX_DIR}/package.json" sherpa_package_json)
string(JSON sherpa_version GET "${sherpa_package_json}" version)
if(NOT sherpa_version VERSION_EQUAL SHERPA_ONNX_EXPECTED_VERSION)
    message(FATAL_ERROR "sherpa-onnx ${sherpa_version} in ${SHERPA_ONNX_DIR}, but the C API "
        "declarations are for ${SHERPA_ONNX_EXPECTED_VERSION}; run scripts/deps")
endif()

add_library(sherpa_onnx SHARED IMPORTED GLOBAL)
set_target_properties(sherpa_onnx PROPERTIES
    IMPORTED_LOCATION "${SHERPA_ONNX_DIR}/libsherpa-onnx-c-api.so"
    IMPORTED_SONAME libsherpa-onnx-c-api.so)
# Binaries run from the build tree through the build RPATH CMake derives from the location above;
# the C API library finds libonnxruntime.so beside itself through its own RPATH ($ORIGIN).
