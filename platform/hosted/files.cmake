target_sources(quil_platform PRIVATE)
