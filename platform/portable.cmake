target_sources(quil_platform PRIVATE path.cpp string_format.cpp)
