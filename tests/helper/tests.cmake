quil_test(helper_unit_tests
  SOURCES
    helper/cleaner_request_test.cpp
    helper/bounded_children_test.cpp
    helper/run_step_test.cpp
    helper/shared_log_date_test.cpp
    helper/prs_cleaner_helper_test.cpp
    helper/request_gate_test.cpp
    helper/protected_paths_test.cpp
    helper/remover_object_test.cpp
    helper/editor_track_test.cpp
  LIBS quil_helper_service)
quil_test(console_user_tests
  SOURCES helper/console_user_test.cpp
  LIBS quil_helper_service quil_test_machine)

# The product remover on throw-away machines: its uninstall log, path and
# file-list removal, and the shipped lists against installed copies.
quil_test(remover_tests
  SOURCES
    helper/uninstall_log_test.cpp
    helper/path_removal_test.cpp
    helper/file_list_test.cpp
    helper/preferences_removal_test.cpp
    helper/planted_links_test.cpp
    helper/product_detection_test.cpp
    helper/shared_components_test.cpp
    helper/ownership_transfer_test.cpp
    helper/served_run_end_test.cpp
    helper/requested_copies_test.cpp
    helper/copy_trust_test.cpp
    helper/copy_removal_loop_test.cpp
  LIBS quil_helper_service quil_test_machine)

# The Office add-in manager: Word, PowerPoint and Excel add-ins installed,
# blanked, removed and handed over, on machines with Office laid out.
quil_test(office_addin_tests
  SOURCES
    helper/excel_addin_test.cpp
    helper/feature_lockdown_test.cpp
    helper/office_hooks_test.cpp
    helper/office_version_test.cpp
    helper/powerpoint_addin_test.cpp
    helper/word_addin_test.cpp
  LIBS quil_helper_remover quil_test_machine)

# An editor copy's removal with the stand-ins of the products' own programs:
# the maker's programs as root runs them, the application manager, the
# uninstall sequence and the choice between the copy's remover tool and it.
quil_test(editor_removal_tests
  SOURCES
    helper/makers_program_test.cpp
    helper/application_manager_test.cpp
    helper/uninstall_sequence_test.cpp
    helper/editor_copy_removal_test.cpp
  LIBS quil_helper_service quil_test_machine quil_code_signer)
add_dependencies(editor_removal_tests quil_library_signed)
target_compile_definitions(editor_removal_tests PRIVATE
  QUIL_LIBRARY_WITHOUT_ENTRY_POINT="$<TARGET_FILE:quil_library_signed>"
  QUIL_PRODUCTION_SIGNING_KEY="${QUIL_PRODUCTION_SIGNING_KEY}"
  QUIL_PRODUCTION_ANCHOR_NAME="${QUIL_PRODUCTION_ANCHOR_NAME}")

# Journaled runs on throw-away machines: each change put back by a restore,
# also after a stop at any point of the journal, what a restore leaves alone,
# and the kept runs' list, purge and room.
quil_test(journal_tests
  SOURCES helper/journal_restore_test.cpp helper/journaled_removal_test.cpp
    helper/journal_runs_test.cpp
  LIBS quil_helper_journal quil_test_machine)
