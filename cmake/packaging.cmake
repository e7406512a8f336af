# Install rules and the Debian packages (CPack DEB, one package per component):
#   orb-ktzrpn  workstation  ORB_KTZRPN, ktzrpn-cli, menu entry, icon, manual pages, bash completion,
#                            the systemd unit of the fleet collection
#   burnix      programmer   Burnix and burnix-cli, menu entry, icon, manual pages, the udev rule for
#                            the HID device
#   ktzrpn-sim  simulator    ktzrpn-sim, manual page, its event-code table for import
# scripts/package.sh builds them. Packaging builds only what the packages hold
# (target ktzrpn_package_files), not the tests.
include(GNUInstallDirs)

set(KTZRPN_PACKAGE_CONTACT "ORB_KTZRPN developers <orb-ktzrpn@example.org>"
  CACHE STRING "Maintainer field of the Debian packages")
# Debian 12 keeps packaged udev rules in /lib; later releases in /usr/lib.
set(KTZRPN_UDEV_RULES_DIR "/lib/udev/rules.d" CACHE PATH "Where the packaged udev rule goes")
set(KTZRPN_SYSTEMD_UNIT_DIR "/lib/systemd/system" CACHE PATH "Where the packaged systemd unit goes")

set(pkg_dir ${PROJECT_SOURCE_DIR}/packaging)
set(gen_dir ${PROJECT_BINARY_DIR}/packaging)
set(package_files ORB_KTZRPN ktzrpn-cli Burnix burnix-cli ktzrpn-sim)

# Programs.
install(TARGETS ORB_KTZRPN ktzrpn-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT workstation)
install(TARGETS Burnix burnix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programmer)
install(TARGETS ktzrpn-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)

# Menu entries and icons of the two window programs.
install(FILES ${pkg_dir}/orb-ktzrpn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT workstation)
install(FILES ${pkg_dir}/orb-ktzrpn.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT workstation)
install(FILES ${pkg_dir}/burnix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT programmer)
install(FILES ${pkg_dir}/burnix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT programmer)

install(FILES ${pkg_dir}/ktzrpn-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME ktzrpn-cli COMPONENT workstation)
# The fleet collection (ktzrpn-cli collect) as a service; left disabled until the fleet file is
# written.
install(FILES ${PROJECT_SOURCE_DIR}/collect/ktzrpn-collect.service DESTINATION ${KTZRPN_SYSTEMD_UNIT_DIR}
  COMPONENT workstation)
install(FILES ${PROJECT_SOURCE_DIR}/programmer/99-burnix-programmer.rules DESTINATION ${KTZRPN_UDEV_RULES_DIR}
  COMPONENT programmer)
install(FILES ${PROJECT_SOURCE_DIR}/sim/event_codes.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/ktzrpn-sim
  COMPONENT simulator)

# Manual pages, made from each program's --help.
find_program(HELP2MAN help2man)
set(man_pages)
function(ktzrpn_man_page target component description)
  set(page ${gen_dir}/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${description} --output=${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} VERBATIM)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(man_pages ${man_pages} ${page}.gz PARENT_SCOPE)
endfunction()
if(HELP2MAN)
  ktzrpn_man_page(ORB_KTZRPN workstation "workstation for the KTZ-RPN tap-changer controllers")
  ktzrpn_man_page(ktzrpn-cli workstation "single Modbus exchanges with KTZ-RPN controllers for scripts")
  ktzrpn_man_page(Burnix programmer "firmware programmer for the KTZ-RPN controllers")
  ktzrpn_man_page(burnix-cli programmer "firmware and settings of KTZ-RPN controllers from the command line")
  ktzrpn_man_page(ktzrpn-sim simulator "simulator of KTZ-RPN controllers on Modbus TCP and RTU")
else()
  message(STATUS "help2man not found: the packages go without manual pages")
endif()

# Each package's copyright and changelog, dated by the last commit so that the packages of one
# commit are the same.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
  if(git_status EQUAL 0 AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP copyright_year "%Y" UTC)
configure_file(${pkg_dir}/copyright.in ${gen_dir}/copyright @ONLY)
set(changelogs)
foreach(package orb-ktzrpn burnix ktzrpn-sim)
  if(package STREQUAL "orb-ktzrpn")
    set(component workstation)
  elseif(package STREQUAL "burnix")
    set(component programmer)
  else()
    set(component simulator)
  endif()
  configure_file(${pkg_dir}/changelog.Debian.in ${gen_dir}/${package}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${gen_dir}/${package}/changelog.Debian.gz
    COMMAND gzip -9nkf ${gen_dir}/${package}/changelog.Debian
    DEPENDS ${gen_dir}/${package}/changelog.Debian VERBATIM)
  list(APPEND changelogs ${gen_dir}/${package}/changelog.Debian.gz)
  install(FILES ${gen_dir}/copyright ${gen_dir}/${package}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orb-ktzrpn
  COMPONENT workstation)
install(FILES ${PROJECT_SOURCE_DIR}/programmer/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/burnix
  COMPONENT programmer)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ktzrpn-sim
  COMPONENT simulator)

add_custom_target(ktzrpn_package_files DEPENDS ${package_files} ${man_pages} ${changelogs})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# CPack: Debian packages, dependencies from the programs' shared libraries plus the Qt plugins
# they load at run time (SQLite driver, window-system platform, the SVG window icon).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orb-ktzrpn)
set(CPACK_PACKAGE_VENDOR "ORB_KTZRPN developers")
set(CPACK_PACKAGE_CONTACT "${KTZRPN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL workstation programmer simulator)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_WORKSTATION_PACKAGE_NAME orb-ktzrpn)
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_SUGGESTS "burnix, ktzrpn-sim")
# Maintainer scripts: the group ktzrpn, whose members may run the workstation.
configure_file(${pkg_dir}/orb-ktzrpn.postinst ${gen_dir}/orb-ktzrpn/postinst COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_CONTROL_EXTRA ${gen_dir}/orb-ktzrpn/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_WORKSTATION_DESCRIPTION
  "workstation for KTZ-RPN on-load tap-changer controllers
ORB_KTZRPN is the substation workstation for the KTZ-RPN controllers of
on-load tap changers: a Modbus master (RTU on a serial line, TCP on
Ethernet) that finds the controllers, polls live data and alarms, downloads
the journals and oscillograms into a local SQLite database, and reads and
writes the controller configuration. ktzrpn-cli runs single exchanges for
scripts.")

set(CPACK_DEBIAN_PROGRAMMER_PACKAGE_NAME burnix)
set(CPACK_DEBIAN_PROGRAMMER_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PROGRAMMER_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_COMPONENT_PROGRAMMER_DESCRIPTION
  "firmware programmer for KTZ-RPN controllers
Burnix writes an Intel HEX firmware image into a KTZ-RPN controller through
a USB HID programmer, and reads and writes the controller's settings pages;
burnix-cli does the same from the command line. A udev rule gives the
logged-in user access to the programmer's HID device.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME ktzrpn-sim)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
  "simulator of KTZ-RPN tap-changer controllers
ktzrpn-sim plays one or more KTZ-RPN controllers on Modbus TCP and Modbus
RTU (a pseudo-terminal or a serial device), with generated journals,
scenarios and injected faults, for training, demonstrations and tests. It
ships the event-code texts of the codes it generates, for import into the
workstation's database.")

include(CPack)
