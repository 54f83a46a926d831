target_sources(quil_platform PRIVATE
  bundle.cpp code_requirement.cpp file_url.cpp path.cpp process.cpp result.cpp
  string_format.cpp terminal_alerts.cpp utf8.cpp)
