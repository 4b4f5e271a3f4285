# Puts the Windows stub STUB at DESTINATION (beside a host mksfx in its build folder), or
# removes an old copy there when STUB is not given or not built yet: a stale stub beside
# mksfx would be used without anyone noticing.
# Usage: cmake -DSTUB=... -DDESTINATION=... -P copy-stub.cmake
if(STUB AND EXISTS "${STUB}")
    file(COPY_FILE "${STUB}" "${DESTINATION}" ONLY_IF_DIFFERENT)
else()
    if(STUB)
        message(STATUS "No Windows stub at ${STUB} yet (build the windows preset first); "
                       "mksfx in this build folder needs --stub until then")
    endif()
    file(REMOVE "${DESTINATION}")
endif()
