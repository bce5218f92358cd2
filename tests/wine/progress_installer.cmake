# Builds the progress scenario's installer (cmake -P): a stored file of
# about 1.5 MB followed by a small one, sized so that the whole installer
# ends at byte 255 of a 256-byte block.
#
#   -DVAK=<native vak> -DMODULE=<module> -DSTAGE=<folder> -DOUT=<installer>
#
# The progress bar shows the position inside the installer file, and above
# 1,000,000 bytes both position and size are counted in 256-byte units. The
# position after the big file's data (its header start plus its data size)
# then lies in the file's last unit, which shows as 100 %, only when the few
# bytes after it (two headers, the small file, the end block) fit into what
# remains of that unit. The module's image is a whole number of 512-byte
# units, so the archive alone decides: one trial build measures it, the
# second pads the big file accordingly.
foreach(var VAK MODULE STAGE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "progress_installer.cmake needs -D${var}=...")
  endif()
endforeach()

function(build_with size)
  string(REPEAT "0123456789abcdef" 4096 block)  # 64 KiB
  math(EXPR blocks "${size} / 65536")
  math(EXPR rest "${size} % 65536")
  string(REPEAT "${block}" ${blocks} data)
  string(SUBSTRING "${block}" 0 ${rest} tail)
  file(WRITE ${STAGE}/big.bin "${data}${tail}")
  file(REMOVE ${OUT})
  execute_process(COMMAND ${VAK} create -y --sfx=${MODULE} --dos-times -m0 ${OUT} big.bin last.txt
                  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "vak create failed")
  endif()
endfunction()

set(trial 1500000)
build_with(${trial})
file(SIZE ${OUT} size)
math(EXPR padded "${trial} + (255 - ${size} % 256 + 256) % 256")
build_with(${padded})
file(SIZE ${OUT} size)
math(EXPR last "${size} % 256")
if(NOT last EQUAL 255)
  message(FATAL_ERROR "the installer ends at byte ${last} of its last unit, not 255")
endif()
file(REMOVE ${STAGE}/big.bin)
