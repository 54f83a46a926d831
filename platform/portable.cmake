target_sources(quil_platform PRIVATE code_requirement.cpp path.cpp string_format.cpp utf8.cpp)
