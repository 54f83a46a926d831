# QuilCleanerTool.app in the build folder: the tool's program, its
# Info.plist, the file lists and string table the helper reads from it, the
# agreement text the window shows and the window's translations (each in
# its "<lang>.lproj"), the deployment library, the signed
# helper where the service manager takes it from, and the seal of them all,
# the programs stripped and signed again, as they ship. The machine
# builder's cleaner-tool verb installs this very bundle.
set(QUIL_TOOL_BUNDLE "${CMAKE_BINARY_DIR}/QuilCleanerTool.app" CACHE INTERNAL "")

set(_resources "${PROJECT_SOURCE_DIR}/resources")
file(GLOB _file_lists CONFIGURE_DEPENDS "${_resources}/FileList_*.txt")
set(_contents "${QUIL_TOOL_BUNDLE}/Contents")
set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/QuilCleanerTool.app.stamp")
# The programs as shipped: without debug information, which stays beside
# the bundle in QuilCleanerTool.app.debug, each file named as its program
# in the bundle with ".debug" added. The deployment library, the maker's,
# is linked without it.
set(QUIL_TOOL_BUNDLE_DEBUG "${CMAKE_BINARY_DIR}/QuilCleanerTool.app.debug" CACHE INTERNAL "")
set(_debug "${QUIL_TOOL_BUNDLE_DEBUG}/Contents")
quil_shipped_program(_tool TARGET QuilCleanerTool
  DESTINATION "${_contents}/MacOS/QuilCleanerTool"
  DEBUG_FILE "${_debug}/MacOS/QuilCleanerTool.debug")
quil_shipped_program(_helper TARGET com.korvath.Perusa.CleanerHelper
  DESTINATION "${_contents}/Library/LaunchServices/com.korvath.Perusa.CleanerHelper"
  DEBUG_FILE "${_debug}/Library/LaunchServices/com.korvath.Perusa.CleanerHelper.debug")

# Laid afresh each time, so that nothing stays that the sources dropped.
add_custom_command(OUTPUT "${_stamp}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${QUIL_TOOL_BUNDLE}" "${QUIL_TOOL_BUNDLE_DEBUG}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_contents}/MacOS"
          "${_contents}/Resources/en.lproj" "${_contents}/Frameworks"
          "${_contents}/Library/LaunchServices"
  COMMAND "${CMAKE_COMMAND}" -E copy "${_resources}/Info.plist" "${_contents}/Info.plist"
  COMMAND "${CMAKE_COMMAND}" -E copy ${_file_lists} "${_resources}/EULA.rtf"
          "${_contents}/Resources/"
  COMMAND "${CMAKE_COMMAND}" -E copy "${_resources}/en.lproj/Localizable.strings"
          "${_contents}/Resources/en.lproj/Localizable.strings"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${QUIL_TOOL_TRANSLATIONS}" "${_contents}/Resources"
  ${_tool}
  ${_helper}
  COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:quil-korvath-dpl>
          "${_contents}/Frameworks/KorvathDPL.dylib"
  # Last: the seal covers every file above.
  COMMAND $<TARGET_FILE:quil-codesign> seal "${QUIL_TOOL_BUNDLE}"
          --key "${QUIL_PRODUCTION_SIGNING_KEY}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
  DEPENDS QuilCleanerTool com.korvath.Perusa.CleanerHelper quil-korvath-dpl quil-codesign
          "${_resources}/Info.plist" ${_file_lists} "${_resources}/EULA.rtf"
          "${_resources}/en.lproj/Localizable.strings" ${QUIL_TOOL_TRANSLATION_FILES}
          quil_cleaner_window_lrelease
  COMMENT "Laying out QuilCleanerTool.app"
  VERBATIM)
add_custom_target(quil_cleaner_tool_bundle ALL DEPENDS "${_stamp}")
