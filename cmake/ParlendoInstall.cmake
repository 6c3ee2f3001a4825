# `cmake --install build --prefix DIR` lays out a self-contained tree:
#     DIR/bin/parlendoai                      RUNPATH $ORIGIN/../lib
#     DIR/lib/libsherpa-onnx-c-api.so, libonnxruntime.so
#     DIR/share/applications/com.dev.ParlendoAi.desktop (Exec= DIR/bin/parlendoai)
#     DIR/share/icons/hicolor/scalable/apps/com.dev.ParlendoAi.svg
# With -DPARLENDO_SELF_UPDATE=ON the install ends by writing DIR/.parlendoai-self-update, which
# names the version and every file this install wrote: only a tree holding it may replace itself
# with a signed update, and only while nothing else lives in it (never a shared prefix such as
# ~/.local or /usr/local).
option(PARLENDO_SELF_UPDATE "Mark the installed tree as one the app may replace with signed updates" OFF)

set_target_properties(parlendoai PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
install(TARGETS parlendoai RUNTIME DESTINATION bin)
install(FILES "${SHERPA_ONNX_DIR}/libsherpa-onnx-c-api.so" "${SHERPA_ONNX_DIR}/libonnxruntime.so" DESTINATION lib)

install(CODE "set(PARLENDO_ENTRY_TOOL \"$<TARGET_FILE:parlendoai-desktop-entry>\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/ParlendoInstallDesktopEntry.cmake\")")
# The option is the install's default; `cmake -DPARLENDO_SELF_UPDATE=ON -P build/cmake_install.cmake`
# decides per install (the tests make both kinds of tree from one build).
install(CODE "if(NOT DEFINED PARLENDO_SELF_UPDATE)
        set(PARLENDO_SELF_UPDATE ${PARLENDO_SELF_UPDATE})
    endif()
    if(PARLENDO_SELF_UPDATE)
        set(PARLENDO_MARKER_VERSION \"${PROJECT_VERSION}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/ParlendoInstallMarker.cmake\")
    endif()")
