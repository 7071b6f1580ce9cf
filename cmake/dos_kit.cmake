# The library built for DOS, for projects of one's own: the graphics layer, the BIOS
# helpers and the DOS seam as static libraries, the start-up object, the layout and the
# image check, the tool-chain file and tav_dos_program, described by TAVDosConfig.cmake.
# With them, and g++-multilib on the machine, the installed tav_add_program makes
# NAME.EXE beside the native program, in a build like this one nested in the project's.
# Installed by the native build's installation (cmake/CMakeLists.txt) into the folder
# that build names, TAV_DOS_INSTALL_DIR, beside its own package, which finds it there.
if(NOT TAV_DOS_INSTALL_DIR)
  set(TAV_DOS_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tav/dos)
endif()
set_target_properties(tav_platform_dos PROPERTIES EXPORT_NAME dos)
tav_install_libraries(EXPORT TAVDosTargets DESTINATION ${TAV_DOS_INSTALL_DIR}
                      TARGETS tav_seam tav_graphics tav_bios tav_platform_dos)
install(EXPORT TAVDosTargets NAMESPACE TAV:: DESTINATION ${TAV_DOS_INSTALL_DIR}
        COMPONENT Development)
install(FILES TAVDosConfig.cmake ${TAV_DOS_DIR}/program.cmake ${TAV_DOS_DIR}/program.ld
              ${TAV_DOS_DIR}/toolchain.cmake
        DESTINATION ${TAV_DOS_INSTALL_DIR} COMPONENT Development)
# The start-up as the plain object it is (TAVDosConfig.cmake describes it).
install(FILES $<TARGET_OBJECTS:tav_dos_startup> RENAME start.o
        DESTINATION ${TAV_DOS_INSTALL_DIR} COMPONENT Development)
install(PROGRAMS ${TAV_DOS_DIR}/check_image DESTINATION ${TAV_DOS_INSTALL_DIR}
        COMPONENT Development)
