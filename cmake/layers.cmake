# The program's layers as static libraries, from the ground up. Each links
# the layer below it, so a program links exactly the layers it uses: a
# decoder test links the runtime, the platform and the transforms, and no
# file, archive, extraction or installer code. scripts/check_layers.py
# holds the matching rule for #include lines.
#
#   vakbase       support/ (the runtime) and platform/<os>/
#   vakcodec      crypt/ unpack/       the pure transforms
#   vakio         io/                  files and reporting
#   vakarchive    archive/             the container
#   vakextract    extract/             the extraction
#   vakinstaller  script/ ui/ app/     the installer's portable part
#
# Files named *_win32.cpp are Windows-only (dialogs, shell, COM) and go
# into VAK_WIN32_SOURCES for the module; *_posix.cpp are POSIX-only;
# app/main_win32.cpp is the module's entry and is left out here.

set(VAK_LAYERS vakbase vakcodec vakio vakarchive vakextract vakinstaller)
set(VAK_LAYER_DIRS_vakbase support)
set(VAK_LAYER_DIRS_vakcodec crypt unpack)
set(VAK_LAYER_DIRS_vakio io)
set(VAK_LAYER_DIRS_vakarchive archive)
set(VAK_LAYER_DIRS_vakextract extract)
set(VAK_LAYER_DIRS_vakinstaller script ui app)

# The portable sources of a layer (and, for vakbase, the platform's) in
# ${out}; its Windows-only files are appended to VAK_WIN32_SOURCES.
# `windows` chooses the platform implementation.
function(vak_layer_sources root layer windows out)
  set(portable "")
  set(win32 "")
  foreach(dir ${VAK_LAYER_DIRS_${layer}})
    file(GLOB found CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    foreach(f ${found})
      if(f MATCHES "_win32\\.cpp$")
        if(NOT f MATCHES "/app/main_win32\\.cpp$")
          list(APPEND win32 ${f})
        endif()
      elseif(f MATCHES "_posix\\.cpp$")
        if(NOT windows)
          list(APPEND portable ${f})
        endif()
      else()
        list(APPEND portable ${f})
      endif()
    endforeach()
  endforeach()
  if(layer STREQUAL "vakbase")
    if(windows)
      file(GLOB platform CONFIGURE_DEPENDS ${root}/platform/win32/*.cpp)
    else()
      file(GLOB platform CONFIGURE_DEPENDS ${root}/platform/posix/*.cpp)
    endif()
    list(APPEND portable ${platform})
  endif()
  set(${out} ${portable} PARENT_SCOPE)
  set(VAK_WIN32_SOURCES ${VAK_WIN32_SOURCES} ${win32} PARENT_SCOPE)
endfunction()

# Adds the layer libraries (prefix + layer name), each linking the one
# below, with the given private compile options.
function(vak_add_layers root prefix windows)
  set(below "")
  set(win32_all "")
  foreach(layer ${VAK_LAYERS})
    set(VAK_WIN32_SOURCES "")
    vak_layer_sources(${root} ${layer} "${windows}" sources)
    list(APPEND win32_all ${VAK_WIN32_SOURCES})
    add_library(${prefix}${layer} STATIC ${sources})
    target_include_directories(${prefix}${layer} PUBLIC ${root})
    target_compile_options(${prefix}${layer} PRIVATE ${ARGN})
    if(below)
      target_link_libraries(${prefix}${layer} PUBLIC ${below})
    endif()
    set(below ${prefix}${layer})
  endforeach()
  set(VAK_WIN32_SOURCES ${win32_all} PARENT_SCOPE)
endfunction()
