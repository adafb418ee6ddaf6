# The release: one version in every program, and the archive a Windows user unpacks beside the game.
#
#   cpack --config build/cross/CPackConfig.cmake
#
# makes build/release/mirelund-VERSION-win32.zip (the programs stripped, the demo movie, the players' guide,
# SHA256SUMS) and mirelund-VERSION-win32-symbols.zip (the programs' debug information, which a debugger finds
# through the link each stripped program carries). Included at the end of the top CMakeLists of a Windows tree.

target_compile_definitions(mirelund-launch PRIVATE MIRELUND_VERSION="${PROJECT_VERSION}")

# A VERSIONINFO resource for each program users get.
function(mirelund_version_resource target file type description)
  set(versionName ${target})
  set(versionFile ${file})
  set(versionFileType ${type})
  set(versionDescription "${description}")
  set(rc ${CMAKE_BINARY_DIR}/resources/version-${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
mirelund_version_resource(mirelund mirelund.dll VFT_DLL "mirelund: frame stepping and input recording")
mirelund_version_resource(mirelund-launch mirelund-launch.exe VFT_APP "mirelund launcher: loads mirelund.dll into a game")
mirelund_version_resource(mirelund-movie mirelund-movie.exe VFT_APP "mirelund movie tool")

# Each program split in two beside the build: stripped for the archive, its debug information for the symbols.
set(release_files ${CMAKE_BINARY_DIR}/release-files)
set(release_programs mirelund mirelund-launch mirelund-movie)
set(release_outputs)
foreach(target IN LISTS release_programs)
  get_target_property(kind ${target} TYPE)
  set(name ${target}.exe)
  if(kind STREQUAL "SHARED_LIBRARY")
    set(name ${target}.dll)
  endif()
  set(stripped ${release_files}/${name})
  set(symbols ${release_files}/${name}.debug)
  # The link names the symbol file and holds its checksum, so it is made from the very file it describes.
  add_custom_command(OUTPUT ${stripped} ${symbols}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${release_files}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
    COMMAND ${CMAKE_COMMAND} -E chdir ${release_files}
            ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${name}.debug $<TARGET_FILE:${target}> ${name}
    DEPENDS ${target}
    COMMENT "Splitting ${name} into the stripped program and its symbols"
    VERBATIM)
  list(APPEND release_outputs ${stripped} ${symbols})
  install(PROGRAMS ${stripped} DESTINATION . COMPONENT Runtime)
  install(FILES ${symbols} DESTINATION . COMPONENT Symbols)
endforeach()
set(release_guide ${release_files}/README.txt)
# Windows line ends: Notepad of any version shows the guide as written.
configure_file(${CMAKE_SOURCE_DIR}/resources/README.txt.in ${release_guide} @ONLY NEWLINE_STYLE WIN32)
add_custom_target(mirelund_release_files ALL DEPENDS ${release_outputs})

install(FILES ${release_guide} DESTINATION . COMPONENT Runtime)
install(FILES ${CMAKE_SOURCE_DIR}/demo/standin-demo.kvx ${CMAKE_SOURCE_DIR}/demo/standin-demo.kvx.st
        DESTINATION demo COMPONENT Runtime)
foreach(licence LICENSE LICENSE.txt COPYING)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${licence})
    install(FILES ${CMAKE_SOURCE_DIR}/${licence} DESTINATION . COMPONENT Runtime)
  endif()
endforeach()
# Last of the Runtime files: the checksums of everything above, as sha256sum -c reads them.
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/releaseChecksums.cmake COMPONENT Runtime)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mirelund)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build/release)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL Runtime Symbols)
# The files at the top of the archive: Windows' "Extract All" makes the folder itself.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_RUNTIME_FILE_NAME mirelund-${PROJECT_VERSION}-win32)
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME mirelund-${PROJECT_VERSION}-win32-symbols)
include(CPack)
