# What `cmake --install` puts in place, and the Debian package made from it
# (`cpack -G DEB` in the build folder). The program carries its own icons and
# shaders; beside it lie only what the desktop needs to find it, its manual page and
# its copyright and changelog.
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

# What the package says about itself: its description (first line the summary), the
# copyright of everything it ships, its changelog and the extra manual page sections.
set(pg_package_dir ${CMAKE_SOURCE_DIR}/resources/package)
set(pg_package_maintainer "Orravane <packages@orravane.invalid>")
# The Debian revision: 1 for each new program version, higher for a package-only change.
set(pg_package_release 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${pg_package_dir}/description.txt ${pg_package_dir}/changelog)

file(READ ${pg_package_dir}/description.txt pg_description)
string(FIND "${pg_description}" "\n" pg_summary_end)
if(pg_summary_end LESS 1)
  message(FATAL_ERROR "resources/package/description.txt: no summary line before the text")
endif()
string(SUBSTRING "${pg_description}" 0 ${pg_summary_end} pg_summary)
string(SUBSTRING "${pg_description}" ${pg_summary_end} -1 pg_description)
string(STRIP "${pg_description}" pg_description)
if(pg_description STREQUAL "")
  message(FATAL_ERROR "resources/package/description.txt: no text after the summary line")
endif()

# The newest changelog entry must be this version's, signed by the maintainer: a new
# version without its entry stops here rather than shipping a stale changelog.
file(STRINGS ${pg_package_dir}/changelog pg_changelog_head LIMIT_COUNT 1)
file(STRINGS ${pg_package_dir}/changelog pg_changelog_trailers REGEX "^ -- ")
if(NOT pg_changelog_trailers)
  message(FATAL_ERROR "resources/package/changelog: no entry ends in ' -- NAME <MAIL>  DATE'")
endif()
list(GET pg_changelog_trailers 0 pg_changelog_trailer)
set(pg_package_version ${PROJECT_VERSION}-${pg_package_release})
if(NOT pg_changelog_head MATCHES "^pellory-garden \\(${pg_package_version}\\) ")
  message(FATAL_ERROR "resources/package/changelog: the newest entry is not "
    "${pg_package_version}: '${pg_changelog_head}'")
endif()
string(FIND "${pg_changelog_trailer}" " -- ${pg_package_maintainer}  " pg_trailer_at)
if(NOT pg_trailer_at EQUAL 0)
  message(FATAL_ERROR "resources/package/changelog: the newest entry is not signed by "
    "${pg_package_maintainer}: '${pg_changelog_trailer}'")
endif()

find_program(PG_GZIP gzip REQUIRED)
set(pg_changelog_gz ${CMAKE_BINARY_DIR}/share/changelog.Debian.gz)
add_custom_command(OUTPUT ${pg_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share
  COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3.tmp\" && mv \"$3.tmp\" \"$3\"" sh ${PG_GZIP}
    ${pg_package_dir}/changelog ${pg_changelog_gz}
  DEPENDS ${pg_package_dir}/changelog VERBATIM)

# The manual page is the program's own --help, so the two cannot disagree.
set(pg_man_page ${CMAKE_BINARY_DIR}/share/pellory-garden.1.gz)
add_custom_command(OUTPUT ${pg_man_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/man_page.py
    --program $<TARGET_FILE:pellory-garden> --description ${pg_package_dir}/description.txt
    --changelog ${pg_package_dir}/changelog --extra ${pg_package_dir}/man_sections.roff
    --out ${pg_man_page}
  DEPENDS pellory-garden ${CMAKE_SOURCE_DIR}/cmake/man_page.py ${pg_package_dir}/description.txt
    ${pg_package_dir}/changelog ${pg_package_dir}/man_sections.roff
  VERBATIM)
add_custom_target(pg_package_files ALL DEPENDS ${pg_changelog_gz} ${pg_man_page} pg_app_icon_png)
# The Plasma wallpaper plugin is installed too, so a package needs it built.
if(TARGET pg_plasma_wallpaper)
  add_dependencies(pg_package_files pg_plasma_wallpaper)
endif()

install(TARGETS pellory-garden RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program keeps the compilers' identification notes; they are of no use
# to anyone running it.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellory-garden\"
        RESULT_VARIABLE pg_objcopy_result)
      if(NOT pg_objcopy_result EQUAL 0)
        message(WARNING \"objcopy could not drop .comment from pellory-garden\")
      endif()
    endif()")
endif()
install(FILES ${CMAKE_BINARY_DIR}/share/${PG_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/share/${PG_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pg_app_dir}/${PG_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(PG_RSVG_CONVERT)
  install(FILES ${pg_icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()
# The GNOME Shell extension that shows the wallpaper there (GNOME has no layer-shell).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/gnome-shell/pellory-garden@orravane.com
  DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)
install(FILES ${pg_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pg_package_dir}/copyright ${pg_changelog_gz}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pellory-garden)
install(FILES ${pg_package_dir}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pellory-garden)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellory-garden)
set(CPACK_PACKAGE_VENDOR Orravane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${pg_summary}")
set(CPACK_PACKAGE_DESCRIPTION "${pg_description}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${pg_package_release})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${pg_package_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# Every library the program links (the Wayland client libraries among them) comes
# from dpkg-shlibdeps; the list below is only what no link names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library link names them: EGL and OpenGL through libepoxy
# (libEGL.so.1, libOpenGL.so.0), Qt's X11 and Wayland platform plugins, Mesa's drivers (llvmpipe
# included) and fonts for the texts: Latin, and a Japanese Gothic face for the
# Japanese interface (the IPA one first; the Mincho faces come with the recommended
# fonts-ipafont).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libegl1, libopengl0, qt6-qpa-plugins, qt6-wayland, libgl1-mesa-dri, libegl-mesa0, fonts-dejavu-core, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont")
include(CPack)
