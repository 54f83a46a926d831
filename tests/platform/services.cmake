# Alerts, dynamic libraries, running applications and the service manager.
quil_test(platform_terminal_alerts_test
  SOURCES platform/services/terminal_alerts_test.cpp
  LIBS quil_platform)
