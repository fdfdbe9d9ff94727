# Packages of the three programs, made by CPack from the install rules:
#   Linux:   a Debian package   (cd build/default && cpack -G DEB)
#            an RPM package     (cd build/default && cpack -G RPM)
#            a tarball          (cd build/default && cpack -G TGZ)
#   Windows: a zip file         (cd build/windows && cpack -G ZIP)
# Included at the end of the top-level CMakeLists.txt, after every other
# install() rule. The version is the project's, from project(); the
# architecture in the names is the target's, so that a cross build names
# its own.

# The documentation goes beside the programs: under share/doc/kestav on
# Linux, at the top of the zip on Windows. docs/ keeps its name, so the
# README's links to it hold in both.
if(WIN32)
  set(KESTAV_DOC_DESTINATION .)
else()
  set(KESTAV_DOC_DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# THIRD-PARTY-NOTICES: the notices of the libraries that the static
# programs carry (scripts/make-notices.sh writes it).
install(FILES README.md CHANGELOG.md LICENSE THIRD-PARTY-NOTICES DESTINATION ${KESTAV_DOC_DESTINATION})
install(DIRECTORY docs/ DESTINATION ${KESTAV_DOC_DESTINATION}/docs FILES_MATCHING PATTERN "*.md")
install(FILES examples/FLISTABC.WRK examples/LISTJOB.BAT examples/listjob.sh
        DESTINATION ${KESTAV_DOC_DESTINATION}/examples)

# The maintainer the Debian package names, as "name <address>". A packager
# sets it when configuring (-DKESTAV_PACKAGE_MAINTAINER=...), or has it
# taken from DEBFULLNAME and DEBEMAIL, as Debian's own tools do; the
# default names the project's developers.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(kestav_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(kestav_default_maintainer "kestav developers <kestav@example.org>")
endif()
set(KESTAV_PACKAGE_MAINTAINER "${kestav_default_maintainer}"
    CACHE STRING "Maintainer named in the packages, as: name <address>")

# The project's home page or repository, named in every package's metadata
# (Homepage of the Debian package, URL of the RPM). The default stands in
# for it; a release sets the real one (-DKESTAV_HOMEPAGE=https://...).
set(KESTAV_HOMEPAGE "https://kestav.example.org/"
    CACHE STRING "Home page or repository of the project, named in the packages")
if(NOT KESTAV_HOMEPAGE MATCHES "^https?://[^ \t\n\"\\]+$")
  message(FATAL_ERROR "KESTAV_HOMEPAGE must be one http:// or https:// URL, not '${KESTAV_HOMEPAGE}'")
endif()

set(CPACK_PACKAGE_NAME kestav)
set(CPACK_PACKAGE_VENDOR "kestav developers")
set(CPACK_PACKAGE_CONTACT "${KESTAV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "${KESTAV_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GIF path lists and scrambled entries for DOS batch jobs")
# Lines of at most 80 characters, as the Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two command-line programs, first written for MS-DOS and rebuilt so that"
  "batch jobs and the files they wrote keep working unchanged, and a viewer"
  "for the files they write."
  ""
  "KESTAV1 reads the scan file FLIST<key>.WRK and writes each upper-case .GIF"
  "path in it, with its file name, to the list file KESTAVL.<key>; its exit"
  "status is the number of paths found."
  ""
  "KESTAV0 writes one line of text, scrambled by a fixed substitution"
  "(obfuscation, not encryption), as the one record of KESTAVL.<key>."
  ""
  "kestavshow prints a list file of either program, one line per entry, and"
  "an entry of KESTAV0 unscrambled.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_VERBATIM_VARIABLES ON)
# The programs go into the packages stripped. On Windows
# prepare-package.cmake strips them, keeping the time stamp of the link
# (none, see BuildFlags.cmake), where CPack's strip would write one.
if(WIN32)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()

# The architecture in the names of the RPM and the tarball: the target's
# processor as the compiler's target names it (x86_64, aarch64, s390x).
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" KESTAV_PACKAGE_ARCH)
if(KESTAV_PACKAGE_ARCH STREQUAL "amd64")
  set(KESTAV_PACKAGE_ARCH x86_64)
endif()
set(KESTAV_PACKAGE_ARCH "${KESTAV_PACKAGE_ARCH}" CACHE INTERNAL "Architecture in the names of the RPM and the tarball")

# Read by CPack for each package it makes: the time stamps of the files
# (SOURCE_DATE_EPOCH, from the last commit when it is not set) and what
# differs from one kind of package to the next. Each generator then runs
# the script that puts its staging tree into shape.
configure_file(${PROJECT_SOURCE_DIR}/cmake/package-options.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/package-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/package-options.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/prepare-package.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/prepare-package.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/prepare-package.cmake)

if(WIN32)
  # The .exe files are linked statically and need no DLL beside them.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestav-${PROJECT_VERSION}-win64)
  # Windows has no man: the manual pages go into the zip as text, in man/.
  include(ManualText)
  foreach(page kestav1 kestav0 kestavshow)
    kestav_manual_text(${PROJECT_SOURCE_DIR}/man/${page}.1.in man)
  endforeach()
else()
  set(CPACK_GENERATOR DEB TGZ)
  find_program(KESTAV_RPMBUILD rpmbuild)
  if(KESTAV_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
  endif()
  # The tarball: kestav-<version>-linux-<arch>/ with bin/ and share/, to be
  # unpacked anywhere.
  set(CPACK_PACKAGE_FILE_NAME kestav-${PROJECT_VERSION}-linux-${KESTAV_PACKAGE_ARCH})

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kestav_<version>_<architecture>.deb
  # CPack asks dpkg for the architecture, which is the build machine's; a
  # cross build names its target's, in Debian's names.
  if(CMAKE_CROSSCOMPILING)
    set(kestav_debian_arches x86_64=amd64 aarch64=arm64 arm64=arm64 s390x=s390x ppc64le=ppc64el i686=i386 i386=i386)
    foreach(pair IN LISTS kestav_debian_arches)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 processor)
      list(GET pair 1 debian_arch)
      if(KESTAV_PACKAGE_ARCH STREQUAL processor)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch})
      endif()
    endforeach()
  endif()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTAV_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Depends comes from the libraries the programs load; a static link loads
  # none, so the line is then left out.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # What Debian policy asks for beside the install tree: the copyright file
  # and changelog.gz, made from LICENSE and CHANGELOG.md, the lintian
  # overrides, each with its reason, and for static programs the source
  # packages whose libraries they carry (Built-Using).
  # cmake/debian/prepare-deb.cmake.in puts them in the package's staging tree,
  # with the manual pages compressed and the programs stripped of the
  # compiler's notes.
  include(DebianFiles)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(KESTAV_DEBIAN_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright)
  set(KESTAV_DEBIAN_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  set(KESTAV_LINTIAN_OVERRIDES ${CMAKE_CURRENT_BINARY_DIR}/debian/lintian-overrides)
  kestav_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${KESTAV_DEBIAN_COPYRIGHT})
  kestav_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} "${KESTAV_PACKAGE_MAINTAINER}"
                          ${KESTAV_DEBIAN_CHANGELOG})
  # Static programs carry parts of the C library (LGPL) and of GCC's
  # run-time libraries: Built-Using names their source packages, as Debian
  # policy asks when a licence wants the sources of what was linked in kept
  # at hand. CPack writes no such field of its own; it goes on a line of its
  # own after Priority.
  if(KESTAV_STATIC_PROGRAMS)
    kestav_static_built_using(kestav_built_using)
    if(kestav_built_using)
      string(APPEND CPACK_DEBIAN_PACKAGE_PRIORITY "\nBuilt-Using: ${kestav_built_using}")
    endif()
  endif()
  # The tag that lintian gives the static programs, overridden with its
  # reason: a static PIE looks to lintian like a library without its
  # dependencies, a plain static program like what it is.
  if(KESTAV_STATIC_PROGRAMS AND KESTAV_HAVE_STATIC_PIE)
    set(KESTAV_LINTIAN_STATIC_TAG shared-library-lacks-prerequisites)
    set(KESTAV_LINTIAN_STATIC_REASON
        "As static PIEs they load nothing, which lintian takes for a library that lacks its dependencies.")
  elseif(KESTAV_STATIC_PROGRAMS)
    set(KESTAV_LINTIAN_STATIC_TAG statically-linked-binary)
    set(KESTAV_LINTIAN_STATIC_REASON "They need no library of the host.")
  endif()

  # The RPM package, for hosts of the RPM family: the same files under
  # /usr, the licence and the notices marked as such.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)  # kestav-<version>-<release>.<arch>.rpm
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${KESTAV_PACKAGE_ARCH})
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_AUTOREQPROV OFF)  # static programs: nothing to require
  # The packager is the maintainer; no /usr/lib/.build-id links, which
  # would only be of use with separate debugging symbols. The same sources
  # give the same package: the header's build time is SOURCE_DATE_EPOCH,
  # no file is dated later (rpmbuild's own steps, which compress the
  # manual pages again and make their links anew, would date them by the
  # clock), and the build host is not the machine's name.
  string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${KESTAV_PACKAGE_MAINTAINER}"
    "%define _build_id_links none"
    "%define use_source_date_epoch_as_buildtime 1"
    "%define clamp_mtime_to_source_date_epoch 1"
    "%define _buildhost reproducible")
  # The changelog is the section of CHANGELOG.md for this version.
  include(RpmFiles)
  set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/rpm/changelog)
  kestav_rpm_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} ${CPACK_RPM_PACKAGE_RELEASE}
                       "${KESTAV_PACKAGE_MAINTAINER}" ${CPACK_RPM_CHANGELOG_FILE})
  # The licence and the notices of what is linked in, marked as licences.
  set(CPACK_RPM_USER_FILELIST
      "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/LICENSE"
      "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/THIRD-PARTY-NOTICES")
  # Directories that belong to the system's own packages.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/man /usr/share/man/man1 /usr/share/doc /usr/share/lintian /usr/share/lintian/overrides)

  file(REMOVE ${KESTAV_LINTIAN_OVERRIDES})
  if(KESTAV_LINTIAN_STATIC_TAG)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides.in ${KESTAV_LINTIAN_OVERRIDES} @ONLY)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/prepare-deb.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/debian/prepare-deb.cmake @ONLY)
  # Installed-Size as dpkg counts it, in place of CPack's.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/finish-deb.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/debian/finish-deb.cmake @ONLY)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/debian/finish-deb.cmake)
endif()

include(CPack)
