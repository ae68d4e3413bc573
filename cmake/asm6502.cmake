# Assembles the project's 6502 test programs with ca65/ld65 into iNES images.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(QUILL_ROM_DIR ${CMAKE_BINARY_DIR}/roms)
file(MAKE_DIRECTORY ${QUILL_ROM_DIR})

# quill_add_rom(NAME SOURCE [CFG file.cfg] [CPU 6502X] [INCLUDES dir...])
# builds ${QUILL_ROM_DIR}/NAME.nes and adds it to the target `roms`.
if(NOT TARGET roms)
  add_custom_target(roms ALL)
endif()
function(quill_add_rom name src)
  cmake_parse_arguments(R "" "CFG;CPU" "INCLUDES;DEPENDS" ${ARGN})
  if(NOT R_CFG)
    set(R_CFG ${CMAKE_SOURCE_DIR}/tests/asm/nrom.cfg)
  endif()
  if(NOT R_CPU)
    set(R_CPU 6502X)
  endif()
  get_filename_component(src_abs ${src} ABSOLUTE)
  get_filename_component(src_dir ${src_abs} DIRECTORY)
  set(obj ${QUILL_ROM_DIR}/${name}.o)
  set(out ${QUILL_ROM_DIR}/${name}.nes)
  set(incs -I ${src_dir} -I ${CMAKE_SOURCE_DIR}/tests/asm)
  foreach(d ${R_INCLUDES})
    list(APPEND incs -I ${d})
  endforeach()
  file(GLOB asm_incs ${CMAKE_SOURCE_DIR}/tests/asm/*.inc ${src_dir}/*.inc)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CA65} --cpu ${R_CPU} ${incs} -o ${obj} ${src_abs}
    COMMAND ${LD65} -C ${R_CFG} -o ${out} ${obj}
    DEPENDS ${src_abs} ${R_CFG} ${asm_incs} ${R_DEPENDS}
    COMMENT "ca65 ${name}")
  add_custom_target(rom_${name} DEPENDS ${out})
  add_dependencies(roms rom_${name})
  set_property(GLOBAL APPEND PROPERTY QUILL_ROMS ${out})
endfunction()
