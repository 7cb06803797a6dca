# The layers, lowest first, and what each folder's sources may include: their own folder and the
# layers below them. A source that includes upward or sideways fails the build.
set(TOVRIN_LAYER_INCLUDES_protocol protocol)
set(TOVRIN_LAYER_INCLUDES_session protocol session)
set(TOVRIN_LAYER_INCLUDES_sel protocol session sel)
set(TOVRIN_LAYER_INCLUDES_sdr protocol session sdr)
set(TOVRIN_LAYER_INCLUDES_worker protocol session sel sdr worker)
set(TOVRIN_LAYER_INCLUDES_ui protocol session sel worker ui)
set(TOVRIN_LAYER_INCLUDES_ui/qt protocol session sel worker ui ui/qt)
set(TOVRIN_LAYER_INCLUDES_ui/win32 protocol session sel worker ui ui/win32)
set(TOVRIN_LAYER_INCLUDES_cli protocol session sel sdr worker cli)

# Makes `target` wait for the include check of `folder` (relative to the source root).
function(tovrin_check_layer target folder)
    string(REPLACE "/" "_" check_name "check_layer_${folder}")
    string(JOIN "," allowed ${TOVRIN_LAYER_INCLUDES_${folder}})
    add_custom_target(${check_name}
        COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DFOLDER=${folder}
                -DALLOWED=${allowed} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
        COMMENT "Checking the includes of ${folder}/"
        VERBATIM)
    add_dependencies(${target} ${check_name})
endfunction()
