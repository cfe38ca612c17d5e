# The armhf front ends on the simulated instrument: each started on the head
# through its launcher (the emulator with the armhf sysroot), in the default
# scenario and in a failed installation, judged exactly as the native runs.
# The other scenarios exercise the engine's decisions, which the native runs
# and the engine's suite under the emulator already cover.
foreach(frontEnd remote-head main-head)
    set(program QuarnRemoteUpdater)
    if(frontEnd STREQUAL main-head)
        set(program QuarnUpdater)
    endif()
    updater_host_launcher(${program} launcher)
    foreach(scenario both-updates head-package-install-fails)
        add_e2e_test(e2e.${frontEnd}.${scenario}
            ${CMAKE_CURRENT_SOURCE_DIR}/run-front-end.sh ${frontEnd} ${scenario}
            ${launcher} ${runsDir}/${frontEnd}.${scenario})
    endforeach()
endforeach()
