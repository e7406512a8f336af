# Install rules and the Debian packages (CPack DEB, one package per component):
#   orb-ktzrpn  workstation  ORB_KTZRPN, ktzrpn-cli, menu entry, icon, manual pages, bash completion,
#                            the fleet collection's systemd units (a service, or a timer) and
#                            example fleet file, maintainer scripts for the units
#   burnix      programmer   Burnix and burnix-cli, menu entry, icon, manual pages, bash completion,
#                            the udev rule for the HID device
#   ktzrpn-sim  simulator    ktzrpn-sim, manual page, bash completion, its event-code table for import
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

# Bash completion, written by each command-line program from its own tables (--completion).
set(completions)
function(ktzrpn_completion target component)
  set(file ${gen_dir}/completions/${target})
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}/completions
    COMMAND sh -c "\"$1\" --completion > \"$2\"" sh $<TARGET_FILE:${target}> ${file}
    DEPENDS ${target} VERBATIM)
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${component})
  set(completions ${completions} ${file} PARENT_SCOPE)
endfunction()
ktzrpn_completion(ktzrpn-cli workstation)
ktzrpn_completion(burnix-cli programmer)
ktzrpn_completion(ktzrpn-sim simulator)
# The fleet collection (ktzrpn-cli collect) as a service, or as one cycle a day from a timer; both
# left disabled until the fleet file is written. One template holds what the two services share.
set(unit_comment "The fleet's journals, alarms and clocks collected every --interval by one long run.")
set(unit_description "ORB_KTZRPN fleet collection (ktzrpn-cli collect)")
set(unit_type simple)
set(collect_run "--interval 86400")
# A missing or wrong fleet file (exit status 2) is not mended by starting again.
set(unit_restart "Restart=on-failure\nRestartSec=60\nRestartPreventExitStatus=2\n")
set(unit_install "\n[Install]\nWantedBy=multi-user.target")
configure_file(${PROJECT_SOURCE_DIR}/collect/ktzrpn-collect.service.in ${gen_dir}/ktzrpn-collect.service @ONLY)
set(unit_comment "One cycle of the fleet collection, started by ktzrpn-collect-daily.timer.")
set(unit_description "ORB_KTZRPN fleet collection, one cycle (ktzrpn-cli collect --once)")
set(unit_type oneshot)
set(collect_run "--once")
set(unit_restart "")
set(unit_install "")
configure_file(${PROJECT_SOURCE_DIR}/collect/ktzrpn-collect.service.in ${gen_dir}/ktzrpn-collect-daily.service
  @ONLY)
install(FILES ${gen_dir}/ktzrpn-collect.service ${gen_dir}/ktzrpn-collect-daily.service
  ${PROJECT_SOURCE_DIR}/collect/ktzrpn-collect-daily.timer DESTINATION ${KTZRPN_SYSTEMD_UNIT_DIR}
  COMPONENT workstation)
install(FILES ${PROJECT_SOURCE_DIR}/collect/fleet.example.json DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orb-ktzrpn/examples
  RENAME fleet.json COMPONENT workstation)
install(FILES ${PROJECT_SOURCE_DIR}/collect/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orb-ktzrpn
  RENAME fleet-collection.md COMPONENT workstation)
# The payloads published to a broker (collect, watch --mqtt), as JSON Schemas.
file(GLOB mqtt_schemas ${PROJECT_SOURCE_DIR}/docs/mqtt-*.schema.json)
install(FILES ${mqtt_schemas} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orb-ktzrpn COMPONENT workstation)
install(FILES ${PROJECT_SOURCE_DIR}/programmer/99-burnix-programmer.rules DESTINATION ${KTZRPN_UDEV_RULES_DIR}
  COMPONENT programmer)
install(FILES ${PROJECT_SOURCE_DIR}/sim/event_codes.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/ktzrpn-sim
  COMPONENT simulator)

# Manual pages, written in scdoc (docs/man/) and converted at build time.
find_program(SCDOC scdoc)
set(man_pages)
function(ktzrpn_man_page name component)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${name}.1.scd)
  set(page ${gen_dir}/${name}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${SCDOC} < ${source} > ${page}
    COMMAND gzip -9nf ${page}
    DEPENDS ${source})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(man_pages ${man_pages} ${page}.gz PARENT_SCOPE)
endfunction()
if(SCDOC)
  ktzrpn_man_page(ORB_KTZRPN workstation)
  ktzrpn_man_page(ktzrpn-cli workstation)
  ktzrpn_man_page(Burnix programmer)
  ktzrpn_man_page(burnix-cli programmer)
  ktzrpn_man_page(ktzrpn-sim simulator)
else()
  message(STATUS "scdoc not found: the packages go without manual pages")
endif()

# The maintainer scripts of orb-ktzrpn (the fleet collection's units), under the names dpkg wants.
foreach(script postinst prerm postrm)
  configure_file(${pkg_dir}/orb-ktzrpn.${script} ${gen_dir}/orb-ktzrpn/${script} COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND workstation_scripts ${gen_dir}/orb-ktzrpn/${script})
endforeach()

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

add_custom_target(ktzrpn_package_files DEPENDS ${package_files} ${man_pages} ${completions} ${changelogs})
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
# libmosquitto1 comes from the shared-library dependencies; the broker and the node exporter
# are the site's choice.
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6, adduser")
# The PostgreSQL driver: a working database on a server (--database postgresql://...).
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-translations-l10n")
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_CONTROL_EXTRA "${workstation_scripts}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_SUGGESTS "burnix, ktzrpn-sim, mosquitto, prometheus-node-exporter")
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
