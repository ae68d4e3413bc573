# The release package the updater installs: a zip holding "quillport/quillport" and
# "quillport/README.txt", its SHA256SUMS line and the README.txt beside them.

# The processor in the package's name, as the updater of this build asks for it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QUILL_PACKAGE_ARCH x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(QUILL_PACKAGE_ARCH aarch64)
else()
  message(FATAL_ERROR "no release package is named for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(QUILL_PACKAGE_NAME "quillport-linux-${QUILL_PACKAGE_ARCH}.zip")
set(QUILL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package.cmake)

# quill_release_package(TARGET PROGRAM exe-target VERSION vX.Y.Z OUT folder [ALL] [RELEASE])
# packs the program built by exe-target into OUT/${QUILL_PACKAGE_NAME}, with OUT/SHA256SUMS
# and OUT/README.txt (the player's part of the repository's README). A RELEASE package
# refuses a build with native code translated from a dump: that code is the player's own.
function(quill_release_package target)
  cmake_parse_arguments(P "ALL;RELEASE" "PROGRAM;VERSION;OUT" "" ${ARGN})
  set(outputs ${P_OUT}/${QUILL_PACKAGE_NAME} ${P_OUT}/SHA256SUMS ${P_OUT}/README.txt)
  set(dump "")
  if(P_RELEASE)
    set(dump "${QUILL_DUMP}")
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${P_PROGRAM}> -DVERSION=${P_VERSION}
      -DREADME=${CMAKE_SOURCE_DIR}/README.md -DPACKAGE=${QUILL_PACKAGE_NAME} -DOUT=${P_OUT}
      "-DDUMP=${dump}" -P ${QUILL_PACKAGE_SCRIPT}
    DEPENDS ${P_PROGRAM} ${CMAKE_SOURCE_DIR}/README.md ${QUILL_PACKAGE_SCRIPT}
    COMMENT "Packing ${P_VERSION} into ${P_OUT}"
    VERBATIM)
  if(P_ALL)
    add_custom_target(${target} ALL DEPENDS ${outputs})
  else()
    add_custom_target(${target} DEPENDS ${outputs})
  endif()
endfunction()
