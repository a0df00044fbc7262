# Linux install extras and the Debian package: manual pages, copyright and changelog, CPack.
# The manual pages and the Debian package's documents, compressed as Debian installs them
# (gzip -n: no name or time inside, so the same sources give the same bytes).
include(GNUInstallDirs)
find_program(VELMORA_GZIP gzip REQUIRED)
set(velmora_docs "")
# Each document to its place in the build tree: the manual pages in share/man as they are
# installed (so that MANPATH=build/<preset>/share/man: man velmora reads them, the Japanese one
# under a Japanese locale), the changelog in packaging/.
foreach(doc IN ITEMS "man/velmora.1:share/man/man1" "man/velmora-winstate.1:share/man/man1"
                     "man/ja/velmora.1:share/man/ja/man1" "debian/changelog:packaging")
  string(REPLACE ":" ";" doc_parts "${doc}")
  list(GET doc_parts 0 doc_source)
  list(GET doc_parts 1 doc_folder)
  get_filename_component(doc_name "${doc_source}" NAME)
  set(doc_out "${PROJECT_BINARY_DIR}/${doc_folder}/${doc_name}.gz")
  add_custom_command(OUTPUT "${doc_out}"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/${doc_folder}"
                     COMMAND "${VELMORA_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/packaging/${doc_source}" > "${doc_out}"
                     DEPENDS "${PROJECT_SOURCE_DIR}/packaging/${doc_source}" VERBATIM)
  list(APPEND velmora_docs "${doc_out}")
endforeach()
add_custom_target(velmora_docs ALL DEPENDS ${velmora_docs})
install(FILES "${PROJECT_BINARY_DIR}/share/man/man1/velmora.1.gz"
              "${PROJECT_BINARY_DIR}/share/man/man1/velmora-winstate.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_BINARY_DIR}/share/man/ja/man1/velmora.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/ja/man1")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright"
              "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# cpack -G DEB builds a Debian package of what `cmake --install` puts in place.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One-dialog program launcher with a per-program file history")
# The extended description; CPack puts the summary line in front and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora names a program as a command template (a path with arguments and
%1 where the file goes) and a file to open with it. On OK it moves the file
to the top of that program's own history, stores the history and the
program's options, starts the program in the chosen window state and ends.

The dialog speaks Japanese. The file name always reaches the program as it
is and never runs anything; settings files written on Windows read the same.
velmora --open FILE takes a file from a file manager's Open With menu.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found by shlibdeps: the SVG icon plugin, Japanese fonts and texts,
# a terminal for the interpreter option, the GTK platform theme (the desktop's theme and file
# chooser), Qt's Wayland platform (a native window in Wayland sessions).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libqt6svg6, fonts-ipafont-gothic | fonts-noto-cjk, qt6-translations-l10n, x-terminal-emulator, qt6-gtk-platformtheme, qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

if(VELMORA_BUILD_TESTS AND VELMORA_BUILD_QT)
  add_test(NAME Package.LintianFindsNoErrorOrWarning
           COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/package-lint.sh" "${PROJECT_BINARY_DIR}")
  set_tests_properties(Package.LintianFindsNoErrorOrWarning
                       PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
