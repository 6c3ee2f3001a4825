# Part of the install script: writes the desktop entry of the installed binary with the entry tool
# (PARLENDO_ENTRY_TOOL), which quotes Exec= as the desktop-entry rules want, and records the file
# like every other installed one.
set(entry "${CMAKE_INSTALL_PREFIX}/share/applications/com.dev.ParlendoAi.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
execute_process(COMMAND "${PARLENDO_ENTRY_TOOL}" "$ENV{DESTDIR}${entry}" "${CMAKE_INSTALL_PREFIX}/bin/parlendoai"
                RESULT_VARIABLE entry_status)
if(NOT entry_status EQUAL 0)
    message(FATAL_ERROR "writing the desktop entry failed: ${entry_status}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${entry}")
