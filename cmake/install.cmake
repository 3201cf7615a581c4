# What `cmake --install` puts in place, and the Debian package made from it
# (`cpack -G DEB` in the build folder). The program carries its own icons and
# shaders; only what the desktop needs to find it lies beside it.
include(GNUInstallDirs)

# `install` builds only what it installs; the tests and benchmarks stay unbuilt.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(pg_app_dir ${CMAKE_SOURCE_DIR}/resources/app)
configure_file(${pg_app_dir}/desktop-entry.in ${CMAKE_BINARY_DIR}/share/${PG_APP_ID}.desktop @ONLY)
configure_file(${pg_app_dir}/metainfo.xml.in ${CMAKE_BINARY_DIR}/share/${PG_APP_ID}.metainfo.xml
  @ONLY)

# The 256 px picture of the application icon, drawn from its SVG.
find_program(PG_RSVG_CONVERT rsvg-convert)
set(pg_icon_png ${CMAKE_BINARY_DIR}/share/256x256/${PG_APP_ID}.png)
if(PG_RSVG_CONVERT)
  add_custom_command(OUTPUT ${pg_icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/256x256
    COMMAND ${PG_RSVG_CONVERT} -w 256 -h 256 -o ${pg_icon_png} ${pg_app_dir}/${PG_APP_ID}.svg
    DEPENDS ${pg_app_dir}/${PG_APP_ID}.svg)
  add_custom_target(pg_app_icon_png ALL DEPENDS ${pg_icon_png})
else()
  message(WARNING "rsvg-convert (package librsvg2-bin) not found: no 256 px application icon")
  add_custom_target(pg_app_icon_png)
endif()

install(TARGETS pellory-garden RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/share/${PG_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/share/${PG_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pg_app_dir}/${PG_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(PG_RSVG_CONVERT)
  install(FILES ${pg_icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellory-garden)
set(CPACK_PACKAGE_VENDOR Orravane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live animated wallpaper with a small growing garden")
set(CPACK_PACKAGE_DESCRIPTION
  "Turns the desktop background of every screen into a live, animated picture drawn by\n"
  "shaders on the graphics card, with a small growing game played from the tray menu.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orravane <packages@orravane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library link names them: Qt's X11 platform plugin,
# Mesa's GL drivers (llvmpipe included) and a font for the texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libgl1-mesa-dri, libegl-mesa0, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont")
include(CPack)
