# The update server and the key its releases are signed with, fixed at build time.
#
# PARLENDO_UPDATE_BASE_URL: empty (the app never asks for updates), or an https origin without a
# trailing "/" and without a path: https://host or https://host:port.
# PARLENDO_UPDATE_PUBLIC_KEY: empty (no self-update; the browser download stays), or the base64 text
# of a 32-byte Ed25519 public key (44 characters ending in "=").
# Any other value stops the configuration, so a mistyped setting never ships.
#
# Also run as a script (cmake -DPARLENDO_UPDATE_BASE_URL=... -P this-file) by the tests.
function(parlendo_check_update_settings base_url public_key)
    if(NOT base_url STREQUAL ""
       AND NOT base_url MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
        message(FATAL_ERROR "PARLENDO_UPDATE_BASE_URL must be empty or an https origin without a path "
                            "or trailing slash (https://host[:port]), not '${base_url}'")
    endif()
    # 32 bytes are 43 base64 digits and one "="; the last digit carries 2 padding bits, which are 0.
    if(NOT public_key STREQUAL "" AND NOT public_key MATCHES "^[A-Za-z0-9+/][A-Za-z0-9+/]*[AEIMQUYcgkosw048]=$")
        message(FATAL_ERROR "PARLENDO_UPDATE_PUBLIC_KEY must be empty or the base64 text of a 32-byte "
                            "Ed25519 public key, not '${public_key}'")
    endif()
    string(LENGTH "${public_key}" key_length)
    if(NOT public_key STREQUAL "" AND NOT key_length EQUAL 44)
        message(FATAL_ERROR "PARLENDO_UPDATE_PUBLIC_KEY must be the base64 text of 32 bytes (44 characters), "
                            "not ${key_length} characters")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    parlendo_check_update_settings("${PARLENDO_UPDATE_BASE_URL}" "${PARLENDO_UPDATE_PUBLIC_KEY}")
endif()
