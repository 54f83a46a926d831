target_sources(quil_platform PRIVATE
  plist_value.cpp
  strings_table.cpp
  hosted/plist_hosted.cpp
  hosted/plist_structure_check.cpp
  hosted/system_log_hosted.cpp
  hosted/clock_hosted.cpp
  hosted/system_version_hosted.cpp
  hosted/console_user_hosted.cpp
  hosted/embedded_plist_hosted.cpp
)
