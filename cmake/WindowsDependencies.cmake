# Dependencies of the Windows build. Firebird's and RapidJSON's headers come from the build
# host; they are copied into a directory of their own because /usr/include itself would bring
# the host's C library headers into the cross build. The Firebird client is loaded at run time
# (fbclient.dll), and HTTP, TLS, SHA-1 and the registry come from Windows itself.
set(ZEITSYNC_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where firebird/, ibase.h and rapidjson/ are")
set(staged ${CMAKE_BINARY_DIR}/host-include)
foreach(item firebird rapidjson ibase.h iberror.h)
    if(NOT EXISTS ${ZEITSYNC_HOST_INCLUDE_DIR}/${item})
        message(FATAL_ERROR "${ZEITSYNC_HOST_INCLUDE_DIR}/${item} is missing "
                            "(firebird-dev and rapidjson-dev on the build host)")
    endif()
    file(COPY ${ZEITSYNC_HOST_INCLUDE_DIR}/${item} DESTINATION ${staged})
endforeach()
set(FIREBIRD_INCLUDE_DIR ${staged})
set(RAPIDJSON_INCLUDE_DIR ${staged})
