# Imported targets over the cached static build of ggml, whisper and llama.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(OpenMP)

get_filename_component(_pn_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

function(_pn_import name)
    add_library(ParlendoNative::${name} STATIC IMPORTED)
    set_target_properties(ParlendoNative::${name} PROPERTIES
        IMPORTED_LOCATION "${_pn_prefix}/lib/lib${name}.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_pn_prefix}/include")
endfunction()

foreach(_pn_lib ggml-base ggml-cpu ggml whisper llama)
    _pn_import(${_pn_lib})
endforeach()
set_property(TARGET ParlendoNative::ggml-base PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads OpenMP::OpenMP_CXX m dl)
set_property(TARGET ParlendoNative::ggml-cpu PROPERTY INTERFACE_LINK_LIBRARIES ParlendoNative::ggml-base OpenMP::OpenMP_CXX)
set_property(TARGET ParlendoNative::ggml PROPERTY INTERFACE_LINK_LIBRARIES ParlendoNative::ggml-cpu ParlendoNative::ggml-base)
set_property(TARGET ParlendoNative::whisper PROPERTY INTERFACE_LINK_LIBRARIES ParlendoNative::ggml)
set_property(TARGET ParlendoNative::llama PROPERTY INTERFACE_LINK_LIBRARIES ParlendoNative::ggml)
