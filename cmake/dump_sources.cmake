# The dump's sources, for the targets that build them by file (the fuzz targets).
get_filename_component(quill_dumps_dir ${CMAKE_CURRENT_LIST_DIR}/../dumps ABSOLUTE)

# quill_fuzz_dump_sources(VAR): appends to VAR the dump's files a target that loads dumps
# needs (the loader, zips, sets, identity rows, the record store, the game's facts); the
# routine map's fit, built with the map's text, stays out.
function(quill_fuzz_dump_sources var)
  set(files cart_load nes_load romzip romset identity recstore gamefacts)
  list(TRANSFORM files PREPEND ${quill_dumps_dir}/)
  list(TRANSFORM files APPEND .cpp)
  set(${var} ${${var}} ${files} PARENT_SCOPE)
endfunction()
