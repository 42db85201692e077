# kro_target_resources(<target> <script.rc>)
# Gives a module the resources of a Win32 resource script. On Windows the
# resource compiler links the script into the module, with the project's
# version as KRO_VERSION_MAJOR, KRO_VERSION_MINOR and KRO_VERSION_PATCH. On
# POSIX, kro_rcmenu turns the script's MENU blocks into a source compiled into
# the module, which registers them for that module while it is loaded, so that
# LoadMenuA(<the module's handle>, id) finds the same menus on both.
if(WIN32)
  enable_language(RC)
endif()

function(kro_target_resources target script)
  get_filename_component(script ${script} ABSOLUTE)
  if(WIN32)
    target_sources(${target} PRIVATE ${script})
    set_property(SOURCE ${script} APPEND PROPERTY COMPILE_DEFINITIONS
                 KRO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                 KRO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
                 KRO_VERSION_PATCH=${PROJECT_VERSION_PATCH})
    # The scripts' strings are GBK, like every text of the library.
    set_property(SOURCE ${script} APPEND PROPERTY COMPILE_OPTIONS --codepage=936)
  else()
    get_filename_component(name ${script} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_rc.cpp)
    add_custom_command(OUTPUT ${generated}
                       COMMAND kro_rcmenu ${script} ${generated}
                       DEPENDS kro_rcmenu ${script}
                       COMMENT "Reading the menus of ${name}.rc"
                       VERBATIM)
    target_sources(${target} PRIVATE ${generated})
  endif()
endfunction()
