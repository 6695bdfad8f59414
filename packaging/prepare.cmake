# Run by CPack on its staging tree before it makes each package: strips the
# binary as Debian's tools do (no .comment or .note section, no symbol that
# linking does not need) and, in the Debian package, adds what its policy
# asks beside the program: the copyright file, the changelog and the one
# lintian override. A cross build's package cannot ask dpkg-shlibdeps (the
# target's C library is not installed), so its dependency is read from the
# binary: it needs only the C library, at its newest symbol version.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(root "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()
if(NOT EXISTS "${root}/bin/qelt")
  message(FATAL_ERROR "no bin/qelt under the staging tree ${root}")
endif()
execute_process(
  COMMAND "${CPACK_QELT_STRIP}" --remove-section=.comment --remove-section=.note
          --strip-unneeded "${root}/bin/qelt"
  COMMAND_ERROR_IS_FATAL ANY)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_QELT_CROSS_OBJDUMP)
  execute_process(
    COMMAND "${CPACK_QELT_CROSS_OBJDUMP}" -p -T "${root}/bin/qelt"
    OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dynamic}")
  foreach(library IN LISTS needed)
    if(NOT library MATCHES "NEEDED +(libc\\.so\\.6|ld-linux[^ ]*)$")
      message(FATAL_ERROR "bin/qelt needs ${library}: only the C library is known")
    endif()
  endforeach()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+" versions "${dynamic}")
  list(TRANSFORM versions REPLACE "GLIBC_" "")
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  list(GET versions 0 newest)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(doc "${root}/share/doc/qelt")
  file(MAKE_DIRECTORY "${doc}" "${root}/share/lintian/overrides")
  file(COPY_FILE "${CPACK_QELT_PACKAGING_DIR}/copyright" "${doc}/copyright")
  execute_process(
    COMMAND "${CPACK_QELT_GZIP}" -9nc "${CPACK_QELT_CHANGELOG}"
    OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE "${CPACK_QELT_PACKAGING_DIR}/lintian-overrides"
       "${root}/share/lintian/overrides/qelt")
  file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
       "${root}/share/lintian/overrides/qelt"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
