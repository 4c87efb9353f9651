# The humanoid's model, clips and skins, made at build time into the resource folder.
add_executable(gen_humanoid ${CMAKE_SOURCE_DIR}/tools/gen_humanoid.cpp)
target_link_libraries(gen_humanoid PRIVATE glm::glm nlohmann_json::nlohmann_json PkgConfig::STB)
set_target_properties(gen_humanoid PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(VQ_HUMANOID_DIR ${VQ_RES_DIR}/assets/personajes)
set(VQ_HUMANOID_FILES
  ${VQ_HUMANOID_DIR}/characterMedium.glb
  ${VQ_HUMANOID_DIR}/idle.glb
  ${VQ_HUMANOID_DIR}/run.glb
  ${VQ_HUMANOID_DIR}/jump.glb
  ${VQ_HUMANOID_DIR}/criminalMaleA.png
  ${VQ_HUMANOID_DIR}/skaterMaleA.png
  ${VQ_HUMANOID_DIR}/skaterFemaleA.png
  ${VQ_HUMANOID_DIR}/cyborgFemaleA.png)
add_custom_command(OUTPUT ${VQ_HUMANOID_FILES}
  COMMAND gen_humanoid ${VQ_HUMANOID_DIR}
  DEPENDS gen_humanoid
  COMMENT "Humanoid model, clips and skins")
add_custom_target(vq_humanoid_assets ALL DEPENDS ${VQ_HUMANOID_FILES})
add_dependencies(vq_resources vq_humanoid_assets)
