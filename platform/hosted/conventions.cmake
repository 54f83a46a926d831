# The simulated Mac's paths and the readers and writers of its files, shared
# by the hosted services, the machine builder and the stand-in tools.
target_sources(quil_platform PRIVATE
  hosted/conventions/authorization_rules.cpp
  hosted/conventions/console_user_record.cpp
  hosted/conventions/launch_services_database.cpp
  hosted/conventions/paths.cpp
  hosted/conventions/receipts.cpp
  hosted/conventions/user_database.cpp)
