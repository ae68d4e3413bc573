# Writes a release package (cmake -P): run by the targets of release_package.cmake.
#   PROGRAM  the program file to ship          VERSION  its version, e.g. v1.3.5
#   README   the repository's README.md         PACKAGE  the package's file name
#   OUT      the folder written                 DUMP     the build's QUILL_DUMP (must be empty)
# OUT then holds PACKAGE (the folder "quillport" with "quillport" and "README.txt"),
# SHA256SUMS (one line "<hash>  PACKAGE", the form sha256sum writes) and README.txt.
foreach(v PROGRAM VERSION README PACKAGE OUT)
  if("${${v}}" STREQUAL "")
    message(FATAL_ERROR "package: ${v} is not given")
  endif()
endforeach()
if(DUMP)
  message(FATAL_ERROR "package: this build holds native code translated from ${DUMP}; "
    "a release is built without QUILL_DUMP (scripts/package.sh does that)")
endif()

# The player's part of the README, between its two marks, as plain text.
file(READ ${README} text)
string(FIND "${text}" "<!-- player" first)
string(FIND "${text}" "<!-- /player -->" last)
if(first LESS 0 OR last LESS first)
  message(FATAL_ERROR "package: ${README} has no player part between <!-- player --> and <!-- /player -->")
endif()
string(SUBSTRING "${text}" ${first} -1 text)
string(FIND "${text}" "-->" end)
math(EXPR end "${end} + 3")
string(FIND "${text}" "<!-- /player -->" last)
math(EXPR length "${last} - ${end}")
string(SUBSTRING "${text}" ${end} ${length} text)
string(REPLACE "`" "" text "${text}")
string(REGEX REPLACE "(^|\n)#+ " "\\1" text "${text}")
string(STRIP "${text}" text)
string(REGEX REPLACE "^v([0-9])" "\\1" shown "${VERSION}")
set(readme_text "Quillport ${shown}\n\n${text}\n")

set(stage ${OUT}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/quillport)
execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${PROGRAM} ${stage}/quillport/quillport RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "package: cannot copy ${PROGRAM}")
endif()
file(CHMOD ${stage}/quillport/quillport PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
file(WRITE ${stage}/quillport/README.txt "${readme_text}")

# Written under temporary names and renamed, so a stopped run leaves no half package
# beside a whole SHA256SUMS.
set(zip ${OUT}/${PACKAGE})
file(REMOVE ${zip}.tmp ${OUT}/SHA256SUMS.tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip}.tmp --format=zip quillport/quillport quillport/README.txt
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "package: cannot write ${zip}")
endif()
file(SHA256 ${zip}.tmp hash)
file(WRITE ${OUT}/SHA256SUMS.tmp "${hash}  ${PACKAGE}\n")
file(RENAME ${zip}.tmp ${zip})
file(RENAME ${OUT}/SHA256SUMS.tmp ${OUT}/SHA256SUMS)
file(WRITE ${OUT}/README.txt "${readme_text}")
file(REMOVE_RECURSE ${stage})
file(SIZE ${zip} size)
message(STATUS "package: ${zip} (${size} bytes, SHA-256 ${hash})")
