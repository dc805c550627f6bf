# Read by ctest when it starts: one test per journey and terminal, as each script lists them, so
# a journey added to a script runs side by side with the others without a new CMake line.
# Set by the including file: journey_scripts (a list), journey_program.
foreach(script IN LISTS journey_scripts)
  get_filename_component(file ${script} NAME_WE)
  string(REGEX REPLACE "_e2e$" "" file ${file})
  execute_process(COMMAND python3 ${script} --list OUTPUT_VARIABLE listing
                  ERROR_VARIABLE listing_error RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    # A script that cannot list its journeys fails as a test of its own, with its message.
    add_test(e2e.${file}.list python3 ${script} --list)
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 journey)
    list(GET fields 1 inner)
    string(REGEX REPLACE "^journey_" "" short ${journey})
    set(name e2e.${inner}.${file}.${short})
    add_test(${name} python3 ${script} --journey ${journey} --inner ${inner} ${journey_program})
    # Started before the unit tests, which fill the gaps: each waits mostly on the program.
    # A journey that cannot run here (it needs root, say) exits with 77 and says why.
    set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS e2e COST 100 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()
