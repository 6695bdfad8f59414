# Run by CPack on its staging tree before it makes each package: strips the
# binary as Debian's tools do (no .comment or .note section, no symbol that
# linking does not need) and, in the Debian package, adds what its policy
# asks beside the program: the copyright file, the changelog and the one
# lintian override.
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
