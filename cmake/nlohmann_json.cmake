# tovrin_json: the JSON library (Debian's nlohmann-json3-dev, header-only) for the JSON Lines of
# list and decode. The Windows builds take the same header: a folder of the build tree holds a link
# to it alone, so that the cross compiler never sees the rest of the build machine's /usr/include.
if(CMAKE_CROSSCOMPILING)
    find_path(TOVRIN_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(json_include ${CMAKE_BINARY_DIR}/json-include)
    file(MAKE_DIRECTORY ${json_include})
    file(CREATE_LINK ${TOVRIN_NLOHMANN_INCLUDE}/nlohmann ${json_include}/nlohmann SYMBOLIC)
    add_library(tovrin_json INTERFACE)
    target_include_directories(tovrin_json SYSTEM INTERFACE ${json_include})
else()
    find_package(nlohmann_json 3 REQUIRED)
    add_library(tovrin_json INTERFACE)
    target_link_libraries(tovrin_json INTERFACE nlohmann_json::nlohmann_json)
endif()
